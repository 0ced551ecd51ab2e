// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "optics/extended.h"

namespace grating {

inline constexpr int CentreColumn = 325;
inline constexpr int PixelsPerMetre = 2800;
// The extended value nearest to 0.1 m: 0xCCCCCCCCCCCCCCCD x 2^-67, just above 0.1.
inline constexpr Extended FieldLimit = ExtendedFromBits(0x3FFB, 0xCCCCCCCCCCCCCCCD);
inline constexpr int BandTop = 53;
inline constexpr int BandBottom = 277;
inline constexpr int FrameColour = 6;
// The frame around the field, one pixel wide: its sides stand FieldLimit left and right of the
// centre, its top and bottom lines two rows clear of the bands.
inline constexpr int kFrameLeft = 45;
inline constexpr int kFrameRight = 605;
inline constexpr int kFrameTop = 50;
inline constexpr int kFrameBottom = 280;
// The fill pattern of the slit and the bands.
inline constexpr int kSolidFill = 1;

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
