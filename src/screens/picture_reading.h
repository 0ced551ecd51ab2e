// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/graphics/framebuffer.h"

namespace grating {

// A run of one colour along the row through the bands: `inner` is its column nearest the slit.
struct SeenBand {
  std::uint8_t colour;
  int inner;
  int outer;
};

// What a drawn picture shows, read off its pixels.
struct PictureReading {
  std::vector<SeenBand> right;  // the bands right of the slit, from the slit outwards
  std::vector<SeenBand> left;   // the same on the left
  bool ruler = false;           // the ruler's axis crosses the centre column
  std::vector<int> marks;       // the ruler's marks right of the slit as distances from the
                                // centre column, nearest first (0 for the centre's)
};

PictureReading ReadPicture(const Framebuffer& frame);

// The marks that enclose a band on one side, as places in `marks`: the last mark at or nearer the
// slit than its inner column's distance from the centre, the first at or beyond its outer one's.
// Nothing when no mark lies on either side.
struct EnclosingMarks {
  int nearer;
  int farther;
};
std::optional<EnclosingMarks> MarksAround(const std::vector<int>& marks, int inner_distance,
                                          int outer_distance);

}  // namespace grating
