// SPDX-License-Identifier: MIT
#include "screens/picture_reading.h"

#include <algorithm>

#include "screens/picture_layout.h"

namespace grating {
namespace {

// The bands on one side of the slit, from the slit outwards up to the frame's side; `step` is +1
// right, -1 left. A band ends where its colour does.
std::vector<SeenBand> BandsOnSide(const Framebuffer& frame, int step) {
  std::vector<SeenBand> bands;
  // Starts just past the slit, at column 327 or 323, so the slit's own colour is not taken for a
  // band.
  const int first = CentreColumn + step * (kSlitHalfWidth + 1);
  const int end = step > 0 ? kFrameRight : kFrameLeft;
  // Stops before the frame's side, whose colour would otherwise count as a band.
  for (int x = first; x != end; x += step) {
    const std::uint8_t colour = frame.At(x, kBandMiddleRow);
    if (colour == colours::kBlack) continue;
    // Extends the last band only if it has this colour and reached the previous column; after a
    // black gap the same colour starts a new band.
    if (!bands.empty() && bands.back().colour == colour && bands.back().outer == x - step) {
      bands.back().outer = x;
    } else {
      bands.push_back({colour, x, x});
    }
  }
  return bands;
}

}  // namespace

PictureReading ReadPicture(const Framebuffer& frame) {
  PictureReading reading;
  reading.right = BandsOnSide(frame, +1);
  reading.left = BandsOnSide(frame, -1);
  reading.ruler = frame.At(CentreColumn, kRulerRow) == kRulerColour;
  for (int x = CentreColumn; x < kScreenWidth; ++x) {
    if (frame.At(x, kMarkRow) == kRulerColour) reading.marks.push_back(x - CentreColumn);
  }
  return reading;
}

// `marks` must be in ascending order. With marks 0, 7, 14, 21, a band from 8 to 14 gives places 1
// and 2, and a single column at 14 gives 2 twice. If either mark is missing, nothing is returned.
std::optional<EnclosingMarks> MarksAround(const std::vector<int>& marks, int inner_distance,
                                          int outer_distance) {
  const auto beyond_inner = std::upper_bound(marks.begin(), marks.end(), inner_distance);
  const auto from_outer = std::lower_bound(marks.begin(), marks.end(), outer_distance);
  if (beyond_inner == marks.begin() || from_outer == marks.end()) return std::nullopt;
  return EnclosingMarks{static_cast<int>(beyond_inner - marks.begin() - 1),
                        static_cast<int>(from_outer - marks.begin())};
}

}  // namespace grating
