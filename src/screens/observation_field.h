// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "optics/extended.h"
#include "screens/picture_layout.h"

namespace grating {

// Column values of a distance p >= 0 (metres) right and left of the slit, not yet whole columns.
// Faults of the arithmetic go to `flags`.
[[nodiscard]] Extended RightColumn(Extended p, ExtendedFlags& flags);
[[nodiscard]] Extended LeftColumn(Extended p, ExtendedFlags& flags);
// Whole columns: nearest with ties to even, and toward zero. A value beyond 32 bits raises invalid.
[[nodiscard]] std::int32_t Round(Extended v, ExtendedFlags& flags);
[[nodiscard]] std::int32_t Trunc(Extended v, ExtendedFlags& flags);
// A distance lies inside the field when it is not greater than FieldLimit.
bool InsideField(Extended p);

// Opens graphics mode and draws the frame and the central slit in `colour`.
void DrawObservationField(std::uint8_t colour);

}  // namespace grating
