#pragma once

#include "platform/graphics/graphics_adapter.h"
#include "platform/window/window_adapter.h"

// The picture window lives in a module of its own, grating-window.so beside the program, so that
// SDL2 and the libraries it needs are loaded only when the first picture opens. The module takes
// nothing from the program by name: what it needs of the program comes through its entry point.

namespace grating {

inline constexpr const char* kWindowModuleFileName = "grating-window.so";
inline constexpr const char* kWindowModuleEntryPoint = "grating_create_window_adapter";

}  // namespace grating

extern "C" {
// The module's one entry point: a new window adapter for the window system, owned by the
// caller, or nullptr when there is no memory for it. Nothing is started before its first Open.
// `lost_display` is the program's way out after a lost display connection (see MakeWindowAdapter).
using GratingCreateWindowAdapter = grating::GraphicsAdapter* (*)(
    grating::WindowSystem system, grating::LostDisplayHandler lost_display);
__attribute__((visibility("default"))) grating::GraphicsAdapter* grating_create_window_adapter(
    grating::WindowSystem system, grating::LostDisplayHandler lost_display);
}
