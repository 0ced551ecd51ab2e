#pragma once

#include <string_view>
#include <vector>

#include "platform/graphics/graphics_adapter.h"

namespace grating {

// The graphics screen of the web page: the 640x480 canvas #picture, shown in place of the text
// console while a picture is open.
class WebPicture final : public GraphicsAdapter {
 public:
  bool Open(std::string_view title_utf8) override;
  void Present(const Framebuffer& frame, const Palette& palette) override;
  void Close() override;

 private:
  // Red, green, blue and opacity of each pixel, as the canvas takes them.
  std::vector<std::uint8_t> rgba_;
};

}  // namespace grating
