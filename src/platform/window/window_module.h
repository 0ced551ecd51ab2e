#pragma once

#include "platform/graphics_adapter.h"
#include "platform/window/window_adapter.h"

// The picture window lives in a module of its own, grating-window.so beside the program, so that
// SDL2 and the libraries it needs are loaded only when the first picture opens. The module uses
// the program's own console and program end, which the program exports to it.

namespace grating {

inline constexpr const char* kWindowModuleFileName = "grating-window.so";
inline constexpr const char* kWindowModuleEntryPoint = "grating_create_window_adapter";

}  // namespace grating

extern "C" {
// The module's one entry point: a new window adapter for the window system, owned by the
// caller, or nullptr when there is no memory for it. Nothing is started before its first Open.
using GratingCreateWindowAdapter = grating::GraphicsAdapter* (*)(grating::WindowSystem system);
__attribute__((visibility("default"))) grating::GraphicsAdapter* grating_create_window_adapter(
    grating::WindowSystem system);
}
