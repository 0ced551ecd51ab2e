#include "platform/graphics_adapter.h"

#include <utility>

#include "platform/graph.h"

namespace grating {
namespace {

// The adapter that InitGraph opens pictures on; set once at start (and by tests).
std::unique_ptr<GraphicsAdapter> prepared_adapter;

}  // namespace

void PrepareGraphics(std::unique_ptr<GraphicsAdapter> adapter) {
  // An open picture belongs to the adapter that is being replaced.
  ReleaseGraphics();
  prepared_adapter = std::move(adapter);
}

GraphicsAdapter* PreparedGraphicsAdapter() { return prepared_adapter.get(); }

}  // namespace grating
