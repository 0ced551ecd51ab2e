#pragma once

#include <memory>

#include "platform/graphics_adapter.h"
#include "platform/terminal_channel.h"

namespace grating {

// The graphics adapter of this machine: a window on a desktop display, else a terminal that can
// show images (asked through `terminal` at the first picture), else none.
std::unique_ptr<GraphicsAdapter> DetectGraphicsAdapter(TerminalChannel& terminal);

// What may be done for the first picture once the first prompt is on the screen, while the
// student reads it: with a desktop, the window module and SDL2 beneath it are loaded (a few
// milliseconds, once); nothing without one.
void GetGraphicsReady();

}  // namespace grating
