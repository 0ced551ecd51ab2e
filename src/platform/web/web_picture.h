// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/graphics_adapter.h"
#include "platform/graphics/shown_frame.h"

namespace grating {

// The graphics screen of the web page: the 640x480 canvas #picture, shown in place of the text
// console while a picture is open, with a text alternative for a screen reader. A frame is put
// on the canvas only when it has changed since it was last put there.
class WebPicture final : public GraphicsAdapter {
 public:
  // Says in words what a frame shows; the page hands the text to a screen reader.
  using Describer = std::string (*)(std::string_view title_utf8, const Framebuffer& frame);

  explicit WebPicture(Describer describe) : describe_(describe) {}

  bool Open(std::string_view title_utf8) override;
  void Present(const Framebuffer& frame, const Palette& palette) override;
  void Close() override;

 private:
  Describer describe_;
  std::string title_;
  // What the canvas shows: nothing yet after Open.
  ShownFrame shown_;
  // Red, green, blue and opacity of each pixel, as the canvas takes them.
  std::vector<std::uint8_t> rgba_;
};

}  // namespace grating
