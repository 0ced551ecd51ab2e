// SPDX-License-Identifier: MIT
#include "screens/internal/band.h"

#include <cstdint>
#include <optional>

#include "optics/apparatus.h"
#include "optics/real6.h"
#include "platform/graphics/graph.h"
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
  ExtendedFlags flags;
  const std::int32_t right_inner = Round(RightColumn(inner, flags), flags);
  const std::int32_t right_outer = whole_column(RightColumn(outer, flags), flags);
  const std::int32_t left_inner = Round(LeftColumn(inner, flags), flags);
  const std::int32_t left_outer = whole_column(LeftColumn(outer, flags), flags);
  // Never raised for a distance inside the field; a band whose columns faulted is not drawn.
  if (flags.Any()) return;
  Bar(right_inner, BandTop, right_outer, BandBottom);
  Bar(left_inner, BandTop, left_outer, BandBottom);
}

}  // namespace grating
