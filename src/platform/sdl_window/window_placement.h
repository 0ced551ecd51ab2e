// SPDX-License-Identifier: MIT
#pragma once

namespace grating {

// Where the 640x480 picture stands in a window: the largest whole scale that fits (at least 1)
// and the top-left corner of the scaled picture, centred (negative when the window is smaller).
struct PictureInWindow {
  int scale;
  int left;
  int top;
  friend bool operator==(const PictureInWindow&, const PictureInWindow&) = default;
};
int WholeScale(int width, int height);
PictureInWindow PlacePicture(int window_width, int window_height);

}  // namespace grating
