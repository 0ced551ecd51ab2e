#pragma once

#include <memory>

#include "platform/console_device.h"
#include "platform/graphics_adapter.h"

namespace grating {

// The graphics adapter of this machine: a window on a desktop display, else a terminal that can
// show images, else none (nullptr).
std::unique_ptr<GraphicsAdapter> DetectGraphicsAdapter(ConsoleDevice& console);

}  // namespace grating
