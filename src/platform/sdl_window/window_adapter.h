// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "platform/graphics/graphics_adapter.h"

namespace grating {

enum class WindowSystem : std::uint8_t { kX11, kWayland };

// Exit code when the connection to the display is lost while the program runs.
inline constexpr int kLostDisplayExitCode = 3;

// The picture in a desktop window (SDL2, drawn in software into the window's own surface, on X11
// in bands whose memory is given back once shown; no GL on X11, while on Wayland SDL2 can show a
// surface only through GL(ES)): scaled by the largest whole factor that fits, centred on black,
// resizable. SDL starts at the first Open and stops at the end of the program. It runs in the
// window program (window_program.cpp), a process of its own; the program itself loads no SDL.
// Keys typed into the window reach the console through Keys(); closing the window counts as
// Enter. A lost display connection calls `lost_display` once, which tells the student and ends
// the program with kLostDisplayExitCode; it must not return.
// Present's frame is lent for that call only, so that the caller may give its memory back: when
// the window has lost its picture afterwards (covered, resized, exposed anew), it calls
// `frame_wanted` once and keeps what it shows until the next Present.
using LostDisplayHandler = void (*)();
using FrameWantedHandler = void (*)();
std::unique_ptr<GraphicsAdapter> MakeWindowAdapter(WindowSystem system,
                                                   LostDisplayHandler lost_display,
                                                   FrameWantedHandler frame_wanted);

}  // namespace grating
