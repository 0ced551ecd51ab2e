#include <cstdint>
#include <optional>

#include "optics/apparatus.h"
#include "optics/real6.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "screens/observation_field.h"
#include "screens/pictures.h"

namespace grating {

void ShowAllFilters() {
  constexpr int kSlitColour = 15;
  constexpr int kSolidFill = 1;

  SetPictureTitle("Все светофильтры");
  DrawObservationField(kSlitColour);
  for (std::size_t i = 1; i <= Orders.size(); ++i) {
    for (std::size_t f = 1; f <= SpectralLines.size(); ++f) {
      SetFillStyle(kSolidFill, FilterColours[f]);
      // A maximum that does not exist counts as one outside the field.
      const std::optional<Real6> p2 = MaximumPosition(SpectralLines[f].Lambda2, Orders[i]);
      if (!p2 || !InsideField(Widen(*p2))) continue;
      const std::optional<Real6> p1 = MaximumPosition(SpectralLines[f].Lambda1, Orders[i]);
      if (!p1) continue;
      const Extended inner = Widen(*p1);
      const Extended outer = Widen(*p2);
      Bar(Round(RightColumn(inner)), BandTop, Round(RightColumn(outer)), BandBottom);
      Bar(Round(LeftColumn(inner)), BandTop, Round(LeftColumn(outer)), BandBottom);
    }
  }
  WaitForEnter();
  CloseGraph();
}

}  // namespace grating
