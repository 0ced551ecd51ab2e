// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace grating {

// A picture of palette indices, row by row from the top left.
struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A square part of a picture: its top left corner and its side.
struct Square {
  int x = 0;
  int y = 0;
  int side = 0;
};

// The square `part` of `picture` made `size` pixels wide and high. Each icon pixel stands for a
// block of the part (the blocks tile it, their edges at whole pixels) and takes the colour that
// covers most of that block apart from `background`, the smaller index on a tie, or `background`
// when nothing else is there: a line one pixel wide still shows at any size. Nothing when `part`
// does not lie inside the picture or is smaller than the icon.
std::optional<IndexedPicture> ShrinkToIcon(const IndexedPicture& picture, Square part, int size,
                                           std::uint8_t background);

}  // namespace grating
