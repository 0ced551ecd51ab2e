// SPDX-License-Identifier: MIT
#include <cstddef>
#include <cstdint>
#include <string>

#include "optics/apparatus.h"
#include "platform/console/console.h"
#include "platform/graphics/graph.h"
#include "platform/text/number_text.h"
#include "screens/internal/band.h"
#include "screens/observation_field.h"
#include "screens/picture_layout.h"
#include "screens/pictures.h"

namespace grating {
namespace {

// The centimetre ruler under the field.
void DrawRuler() {
  // Holds for all the lines and labels below and is still set when the function returns.
  SetColor(kRulerColour);
  // The axis spans the frame's full width.
  Line(kFrameLeft, kRulerRow, kFrameRight, kRulerRow);
  OutTextXY(CentreColumn - kRulerLabelOffset, kRulerLabelRow, "0");
  Line(CentreColumn, kRulerRow - kLongMarkReach, CentreColumn, kRulerRow + kLongMarkReach);
  for (int k = 1; k <= kMarksEachSide; ++k) {
    // The last mark, k = 40, stands at 325 + 7 * 40 = 605 on the right and at 45 on the left, on
    // the frame's sides.
    const int right = CentreColumn + kMarkSpacing * k;
    const int left = CentreColumn - kMarkSpacing * k;
    Line(right, kRulerRow - kShortMarkReach, right, kRulerRow + kShortMarkReach);
    Line(left, kRulerRow - kShortMarkReach, left, kRulerRow + kShortMarkReach);
    // A long mark is drawn over the short one. At k = 4 it stands 28 columns out and is labelled
    // 1; both sides carry the same unsigned label, since it gives a distance.
    if (k % kMarksPerCentimetre == 0) {
      Line(right, kRulerRow - kLongMarkReach, right, kRulerRow + kLongMarkReach);
      Line(left, kRulerRow - kLongMarkReach, left, kRulerRow + kLongMarkReach);
      const std::string label = IntegerToText(k / kMarksPerCentimetre);
      OutTextXY(right - kRulerLabelOffset, kRulerLabelRow, label);
      OutTextXY(left - kRulerLabelOffset, kRulerLabelRow, label);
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
  OutTextXY(kLegendColumn, kLegendRow, "|-| - 2.5 mm");
  // Must follow the legend, because DrawRuler changes the drawing colour that the legend takes
  // over from DrawObservationField.
  DrawRuler();
  // Holds the picture until Enter; closing graphics mode straight away would end it unseen.
  WaitForEnter();
  CloseGraph();
}

}  // namespace grating
