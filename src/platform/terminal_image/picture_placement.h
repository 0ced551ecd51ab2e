// SPDX-License-Identifier: MIT
#pragma once

#include "platform/console/terminal_channel.h"
#include "platform/terminal_image/terminal_probe.h"

namespace grating {

// The longest side of a picture in the terminal, in the terminal's pixels: no screen shows more,
// so a terminal that reports a larger text area gets the picture no larger than this.
inline constexpr int kMaximumPictureSide = 8192;

// Where and how large the 640x480 picture goes in a terminal of `size`: magnified by the largest
// whole factor that the text area holds and that keeps both sides within kMaximumPictureSide,
// centred on whole cells, leaving the last `rows_kept_free` text rows free. A terminal that does
// not say its size in pixels is taken to hold the picture at its own size, at the top left.
struct PictureFit {
  bool fits = true;
  int scale = 1;
  int column = 0;  // the text cell of the picture's top left, from 0
  int row = 0;
  // Where it does not fit: the text area it needs, in text cells of the terminal's size.
  int columns_needed = 0;
  int rows_needed = 0;
  friend bool operator==(const PictureFit&, const PictureFit&) = default;
};
PictureFit FitPicture(const TerminalSize& size, int rows_kept_free);

// Sixel images are not scaled by the terminal, and a sixel image reaching the last text row
// scrolls the screen: that row is kept free.
inline constexpr int kSixelRowsKeptFree = 1;

}  // namespace grating
