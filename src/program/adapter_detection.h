// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/graphics/graphics_adapter.h"
#include "platform/console/terminal_channel.h"

namespace grating {

// The graphics adapter of this machine: a window on a desktop display, else a terminal that can
// show images (asked through `terminal` at the first picture), else none. A desktop display that
// cannot be reached at the first picture counts as none: the terminal is asked then.
std::unique_ptr<GraphicsAdapter> DetectGraphicsAdapter(TerminalChannel& terminal);

}  // namespace grating
