// SPDX-License-Identifier: MIT
#include "screens/observation_field.h"

#include "platform/console/console.h"
#include "platform/graphics/graph.h"

namespace grating {

// Turns distances from the slit into screen columns and opens the field that the bands are drawn
// in. RightColumn and LeftColumn scale by PixelsPerMetre and count from CentreColumn, so 0.03 m
// gives about 409 and 241. Round or Trunc then makes a whole column, adding any fault to the same
// flags.
Extended RightColumn(Extended p, ExtendedFlags& flags) {
  const Extended product = Multiply(p, ExtendedFromInteger(PixelsPerMetre), flags);
  return Add(product, ExtendedFromInteger(CentreColumn), flags);
}

Extended LeftColumn(Extended p, ExtendedFlags& flags) {
  const Extended product = Multiply(p, ExtendedFromInteger(PixelsPerMetre), flags);
  return Subtract(ExtendedFromInteger(CentreColumn), product, flags);
}

// A tie goes to the even column: 408.5 becomes 408.
std::int32_t Round(Extended v, ExtendedFlags& flags) {
  return ExtendedToInteger(v, IntegerRounding::kNearestEven, flags);
}

std::int32_t Trunc(Extended v, ExtendedFlags& flags) {
  return ExtendedToInteger(v, IntegerRounding::kTowardZero, flags);
}

bool InsideField(Extended p) { return LessOrEqual(p, FieldLimit); }

void DrawObservationField(std::uint8_t colour) {
  ClearScreen();
  int driver = 0;
  int mode = 0;
  InitGraph(driver, mode, "");
  SetColor(FrameColour);
  Rectangle(kFrameLeft, kFrameTop, kFrameRight, kFrameBottom);
  SetFillStyle(kSolidFill, colour);
  // Fills columns 324 to 326.
  Bar(CentreColumn - kSlitHalfWidth, BandTop, CentreColumn + kSlitHalfWidth, BandBottom);
}

}  // namespace grating
