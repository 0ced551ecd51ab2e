// SPDX-License-Identifier: MIT
#include <cstddef>
#include <cstdint>

#include "optics/apparatus.h"
#include "platform/console/console.h"
#include "platform/graphics/graph.h"
#include "screens/internal/band.h"
#include "screens/observation_field.h"
#include "screens/pictures.h"

namespace grating {

// Goes through every order and, within it, every filter, drawing the bands that fit into one
// observation field, which must be opened first because opening it clears the screen.
void ShowAllFilters() {
  SetPictureTitle("Все светофильтры");
  DrawObservationField(kOverviewSlitColour);
  for (std::size_t i = 1; i <= Orders.size(); ++i) {
    for (std::uint16_t f = 1; f <= SpectralLines.size(); ++f) {
      DrawBand(f, Orders[i], OuterEdge::kRound);
    }
  }
  WaitForEnter();
  CloseGraph();
}

}  // namespace grating
