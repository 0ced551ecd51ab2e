#pragma once

#include <memory>

#include "platform/graphics_adapter.h"
#include "platform/terminal_channel.h"

namespace grating {

// The graphics adapter of this machine: a window on a desktop display, else a terminal that can
// show images (asked through `terminal`), else none (nullptr).
std::unique_ptr<GraphicsAdapter> DetectGraphicsAdapter(TerminalChannel& terminal);

}  // namespace grating
