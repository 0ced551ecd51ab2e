// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/graphics/graphics_adapter.h"
#include "platform/window/window_protocol.h"

namespace grating {

// The picture in a desktop window with SDL2, for the window program: scaled by the largest whole
// factor that fits, centred on black, resizable; keys through Keys(), closing counts as Enter.
// A lost display calls `lost_display`, which must not return; a window that has lost its picture
// calls `frame_wanted` once, as Present's frame is lent for that call only.
using LostDisplayHandler = void (*)();
using FrameWantedHandler = void (*)();
std::unique_ptr<GraphicsAdapter> MakeWindowAdapter(WindowSystem system,
                                                   LostDisplayHandler lost_display,
                                                   FrameWantedHandler frame_wanted);

}  // namespace grating
