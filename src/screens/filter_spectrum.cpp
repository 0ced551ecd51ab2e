#include <cstddef>
#include <cstdint>
#include <string>

#include "optics/apparatus.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/number_text.h"
#include "screens/band.h"
#include "screens/observation_field.h"
#include "screens/pictures.h"

namespace grating {
namespace {

constexpr int kRulerColour = 15;
constexpr int kAxisRow = 300;
constexpr int kLabelRow = 310;
constexpr int kTickSpacing = 7;  // columns: 2.5 mm at 2800 pixels per metre
constexpr int kTicksEachSide = 40;
constexpr int kTicksPerLabel = 4;  // one centimetre
constexpr int kLabelOffset = 3;    // a label's left edge stands this far left of its tick

// The centimetre ruler under the field: an axis with 81 ticks, every fourth one long and labelled.
void DrawRuler() {
  SetColor(kRulerColour);
  Line(45, kAxisRow, 605, kAxisRow);
  OutTextXY(CentreColumn - kLabelOffset, kLabelRow, "0");
  Line(CentreColumn, 295, CentreColumn, 305);
  for (int k = 1; k <= kTicksEachSide; ++k) {
    const int right = CentreColumn + kTickSpacing * k;
    const int left = CentreColumn - kTickSpacing * k;
    Line(right, 297, right, 303);
    Line(left, 297, left, 303);
    if (k % kTicksPerLabel == 0) {
      Line(right, 295, right, 305);
      Line(left, 295, left, 305);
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
  OutTextXY(50, 400, "|-| - 2.5 mm");
  DrawRuler();
  WaitForEnter();
  CloseGraph();
}

}  // namespace grating
