#pragma once

#include <cstdint>

#include "optics/extended.h"

namespace grating {

inline constexpr int CentreColumn = 325;
inline constexpr int PixelsPerMetre = 2800;
// The extended value nearest to 0.1 m.
extern const HardwareExtended FieldLimit;
inline constexpr int BandTop = 53;
inline constexpr int BandBottom = 277;
inline constexpr int FrameColour = 6;

// Column values of a distance p >= 0 (metres) right and left of the slit, not yet whole columns.
HardwareExtended RightColumn(HardwareExtended p);
HardwareExtended LeftColumn(HardwareExtended p);
// Whole columns: nearest with ties to even, and toward zero.
std::int32_t Round(HardwareExtended v);
std::int32_t Trunc(HardwareExtended v);
// A distance lies inside the field when it is not greater than FieldLimit.
bool InsideField(HardwareExtended p);

// Opens graphics mode and draws the frame and the central slit in `colour`.
void DrawObservationField(std::uint8_t colour);

}  // namespace grating
