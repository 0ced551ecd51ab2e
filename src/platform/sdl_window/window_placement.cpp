// SPDX-License-Identifier: MIT
#include "platform/sdl_window/window_placement.h"

#include <algorithm>

#include "platform/graphics/framebuffer.h"

namespace grating {

// Fits the picture by whole-number division, taking the smaller quotient, and centres it by
// halving what is left: a 1400x1000 window gives scale 2 at (60, 20).
int WholeScale(int width, int height) {
  return std::max(1, std::min(width / kScreenWidth, height / kScreenHeight));
}

PictureInWindow PlacePicture(int window_width, int window_height) {
  const int scale = WholeScale(window_width, window_height);
  return {scale, (window_width - kScreenWidth * scale) / 2,
          (window_height - kScreenHeight * scale) / 2};
}

}  // namespace grating
