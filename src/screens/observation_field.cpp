#include "screens/observation_field.h"

#include <cmath>

#include "platform/console.h"
#include "platform/graph.h"

namespace grating {

// 0.1 rounded to the 64-bit significand: 0xCCCCCCCCCCCCCCCD x 2^-67, just above 0.1.
const HardwareExtended FieldLimit = 0xCCCCCCCCCCCCCCCDp-67L;

HardwareExtended RightColumn(HardwareExtended p) {
  const HardwareExtended product = p * PixelsPerMetre;
  return product + CentreColumn;
}

HardwareExtended LeftColumn(HardwareExtended p) {
  const HardwareExtended product = p * PixelsPerMetre;
  return CentreColumn - product;
}

std::int32_t Round(HardwareExtended v) {
  // The whole part and the fraction are both exact, so the tie test does not depend on the
  // rounding mode.
  const HardwareExtended whole = std::trunc(v);
  const HardwareExtended fraction = v - whole;
  const HardwareExtended step = v < 0 ? -1 : 1;
  const HardwareExtended distance = std::fabs(fraction);
  HardwareExtended result = whole;
  if (distance > 0.5L || (distance == 0.5L && std::fmod(whole, 2.0L) != 0)) result += step;
  return static_cast<std::int32_t>(result);
}

std::int32_t Trunc(HardwareExtended v) { return static_cast<std::int32_t>(v); }

bool InsideField(HardwareExtended p) { return p <= FieldLimit; }

void DrawObservationField(std::uint8_t colour) {
  ClearScreen();
  int driver = 0;
  int mode = 0;
  InitGraph(driver, mode, "");
  SetColor(FrameColour);
  Rectangle(45, 50, 605, 280);
  SetFillStyle(1, colour);
  Bar(324, 53, 326, 277);
}

}  // namespace grating
