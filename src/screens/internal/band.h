// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace grating {

// How the outer edge of a band (the Lambda2 maximum) becomes a whole column; the inner edge is
// always rounded.
enum class OuterEdge { kRound, kTrunc };

// Sets the solid fill in the filter's colour, then draws the filter's band of one order on both
// sides of the slit, if its outer edge lies inside the field.
void DrawBand(std::uint16_t filter, std::uint16_t order, OuterEdge outer_edge);

}  // namespace grating
