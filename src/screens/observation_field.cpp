#include "screens/observation_field.h"

#include <cmath>

#include "platform/console.h"
#include "platform/graph.h"

namespace grating {

// 0.1 rounded to the 64-bit significand: 0xCCCCCCCCCCCCCCCD x 2^-67, just above 0.1.
const Extended FieldLimit = 0xCCCCCCCCCCCCCCCDp-67L;

Extended RightColumn(Extended p) {
  const Extended product = p * PixelsPerMetre;
  return product + CentreColumn;
}

Extended LeftColumn(Extended p) {
  const Extended product = p * PixelsPerMetre;
  return CentreColumn - product;
}

std::int32_t Round(Extended v) {
  // The whole part and the fraction are both exact, so the tie test does not depend on the
  // rounding mode.
  const Extended whole = std::trunc(v);
  const Extended fraction = v - whole;
  const Extended step = v < 0 ? -1 : 1;
  const Extended distance = std::fabs(fraction);
  Extended result = whole;
  if (distance > 0.5L || (distance == 0.5L && std::fmod(whole, 2.0L) != 0)) result += step;
  return static_cast<std::int32_t>(result);
}

std::int32_t Trunc(Extended v) { return static_cast<std::int32_t>(v); }

bool InsideField(Extended p) { return p <= FieldLimit; }

void DrawObservationField(std::uint8_t colour) {
  ClearScreen();
  int driver = 0;
  int mode = 0;
  InitGraph(driver, mode, "");
  SetColor(FrameColour);
  Rectangle(kFrameLeft, kFrameTop, kFrameRight, kFrameBottom);
  SetFillStyle(kSolidFill, colour);
  // The slit: three columns wide, around the centre.
  Bar(CentreColumn - 1, BandTop, CentreColumn + 1, BandBottom);
}

}  // namespace grating
