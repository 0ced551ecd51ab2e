#include "screens/band.h"

#include <optional>

#include "optics/apparatus.h"
#include "optics/real6.h"
#include "platform/graph.h"
#include "screens/observation_field.h"

namespace grating {

void DrawBand(std::uint16_t filter, std::uint16_t order, OuterEdge outer_edge) {
  SetFillStyle(kSolidFill, FilterColours[filter]);
  // A maximum that does not exist counts as one outside the field.
  const std::optional<Real6> p2 = MaximumPosition(SpectralLines[filter].Lambda2, order);
  if (!p2 || !InsideField(Widen(*p2))) return;
  const std::optional<Real6> p1 = MaximumPosition(SpectralLines[filter].Lambda1, order);
  if (!p1) return;
  const Extended inner = Widen(*p1);
  const Extended outer = Widen(*p2);
  const auto whole_column = outer_edge == OuterEdge::kRound ? Round : Trunc;
  Bar(Round(RightColumn(inner)), BandTop, whole_column(RightColumn(outer)), BandBottom);
  Bar(Round(LeftColumn(inner)), BandTop, whole_column(LeftColumn(outer)), BandBottom);
}

}  // namespace grating
