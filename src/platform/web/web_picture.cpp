// SPDX-License-Identifier: MIT
#include "platform/web/web_picture.h"

#include <emscripten.h>

namespace grating {
namespace {

// clang-format off
EM_JS(void, OpenPagePicture, (const char* title_utf8), {
  Module.gratingPage.openPicture(UTF8ToString(title_utf8));
});

// The page receives a view of the program's memory, not a copy; the next Present that draws
// overwrites the same bytes.
EM_JS(void, PutPagePicture, (const std::uint8_t* rgba, int width, int height,
                             const char* text_utf8), {
  Module.gratingPage.putPicture(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height,
                                UTF8ToString(text_utf8));
});

EM_JS(void, ClosePagePicture, (), {
  Module.gratingPage.closePicture();
});
// clang-format on

}  // namespace

bool WebPicture::Open(std::string_view title_utf8) {
  // Kept as a string of its own because c_str needs the terminating zero and Present passes the
  // title to describe_ later.
  title_ = title_utf8;
  shown_.Forget();
  OpenPagePicture(title_.c_str());
  return true;
}

void WebPicture::Present(const Framebuffer& frame, const Palette& palette) {
  // Pixels are palette indices, so the palette is compared too: a new palette recolours an
  // unchanged frame.
  if (!shown_.Differs(frame, palette)) return;
  shown_.Remember(frame, palette);
  // Four bytes a pixel, red first: pixel 2 fills bytes 8 to 11, the last being full opacity.
  rgba_.resize(Framebuffer::kPixelCount * 4);
  std::size_t at = 0;
  for (std::size_t i = 0; i < Framebuffer::kPixelCount; ++i) {
    const Rgb colour = palette[frame.Pixel(i)];
    rgba_[at++] = colour.red;
    rgba_[at++] = colour.green;
    rgba_[at++] = colour.blue;
    rgba_[at++] = 0xFF;
  }
  PutPagePicture(rgba_.data(), kScreenWidth, kScreenHeight, describe_(title_, frame).c_str());
}

void WebPicture::Close() {
  shown_.Forget();
  ClosePagePicture();
}

}  // namespace grating
