// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/graphics/framebuffer.h"

namespace grating {

// One picture as the exercise shows it while it waits for Enter.
struct CapturedPicture {
  Framebuffer framebuffer;
  Palette palette;
};

// While it lives, the exercise's pictures draw without a screen or a keyboard, on the built-in
// driver.
class PictureCapture {
 public:
  PictureCapture();
  ~PictureCapture();
  PictureCapture(const PictureCapture&) = delete;
  PictureCapture& operator=(const PictureCapture&) = delete;

  // Runs the picture and gives the last frame it showed; nothing when it showed none.
  std::optional<CapturedPicture> Capture(const std::function<void()>& picture);

 private:
  struct StandIns;  // the console and the graphics adapter that stand in for the devices
  std::unique_ptr<StandIns> stand_ins_;
};

}  // namespace grating
