// SPDX-License-Identifier: MIT
#include <cstddef>
#include <cstdint>
#include <string>

#include "optics/apparatus.h"
#include "platform/console/console.h"
#include "platform/graphics/graph.h"
#include "platform/text/number_text.h"
#include "screens/band.h"
#include "screens/observation_field.h"
#include "screens/pictures.h"

namespace grating {
namespace {

constexpr int kRulerColour = 15;
constexpr int kAxisRow = 300;
constexpr int kLabelRow = 310;
// The ticks' rows: a short tick 3 rows above and below the axis, a long one 5.
constexpr int kShortTickReach = 3;
constexpr int kLongTickReach = 5;
constexpr int kTickSpacing = 7;  // columns: 2.5 mm at 2800 pixels per metre
constexpr int kTicksEachSide = 40;
constexpr int kTicksPerLabel = 4;  // one centimetre
constexpr int kLabelOffset = 3;    // a label's left edge stands this far left of its tick

// The centimetre ruler under the field: an axis with 81 ticks, every fourth one long and labelled.
void DrawRuler() {
  SetColor(kRulerColour);
  // The axis spans the frame's full width.
  Line(kFrameLeft, kAxisRow, kFrameRight, kAxisRow);
  OutTextXY(CentreColumn - kLabelOffset, kLabelRow, "0");
  Line(CentreColumn, kAxisRow - kLongTickReach, CentreColumn, kAxisRow + kLongTickReach);
  for (int k = 1; k <= kTicksEachSide; ++k) {
    const int right = CentreColumn + kTickSpacing * k;
    const int left = CentreColumn - kTickSpacing * k;
    Line(right, kAxisRow - kShortTickReach, right, kAxisRow + kShortTickReach);
    Line(left, kAxisRow - kShortTickReach, left, kAxisRow + kShortTickReach);
    if (k % kTicksPerLabel == 0) {
      Line(right, kAxisRow - kLongTickReach, right, kAxisRow + kLongTickReach);
      Line(left, kAxisRow - kLongTickReach, left, kAxisRow + kLongTickReach);
      const std::string label = IntegerToText(k / kTicksPerLabel);
      OutTextXY(right - kLabelOffset, kLabelRow, label);
      OutTextXY(left - kLabelOffset, kLabelRow, label);
    }
  }
}

}  // namespace

void ShowFilterSpectrum(std::uint16_t filter) {
  SetPictureTitle("Светофильтр " + IntegerToText(filter));
  DrawObservationField(static_cast<std::uint8_t>(FilterColours[filter]));
  // The bands: the inner edge rounded, the outer edge truncated.
  for (std::size_t i = 1; i <= Orders.size(); ++i) DrawBand(filter, Orders[i], OuterEdge::kTrunc);
  // Still in the frame's colour.
  constexpr int kLegendColumn = 50;
  constexpr int kLegendRow = 400;
  OutTextXY(kLegendColumn, kLegendRow, "|-| - 2.5 mm");
  DrawRuler();
  WaitForEnter();
  CloseGraph();
}

}  // namespace grating
