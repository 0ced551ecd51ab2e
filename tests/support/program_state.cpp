// SPDX-License-Identifier: MIT
#include "support/program_state.h"

#include "optics/apparatus.h"
#include "optics/real6.h"
#include "platform/graphics/graph.h"
#include "rules/session_protocol.h"

namespace grating {

void ResetProgramState() {
  FocalLength = Real6{};
  // Null replaces whatever protocol a fixture passed in, so none is recorded into after that
  // fixture has gone.
  RecordInto(nullptr);
  PrepareGraphics(nullptr);
}

}  // namespace grating
