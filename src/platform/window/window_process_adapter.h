// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/graphics_adapter.h"
#include "platform/window/window_protocol.h"

namespace grating {

inline constexpr const char* kWindowProgramFileName = "grating-window";

// How long the window program may take to answer: its start and the display's answer to a new
// window (connecting, opening), and each frame shown.
inline constexpr std::chrono::milliseconds kWindowOpenLimit{3'000};
inline constexpr std::chrono::milliseconds kWindowFrameLimit{3'000};
// How long the display is given to answer the program when the window program is silent.
inline constexpr std::chrono::milliseconds kDisplayAnswerLimit{1'000};

// How the window program stands when the program looks at it: still running, stopped by a
// signal, ended after it lost its display (its exit status kLostDisplayExitCode), or ended in
// any other way (a crash, a signal, another status).
enum class WindowProgramState : std::uint8_t { kRunning, kStopped, kEndedForLostDisplay, kEnded };

// What the window adapter needs from outside, so that tests can stand in for it: the clock its
// deadlines are read on; the start of the window program, handed its end of the socket and
// the frames' memory file (window_protocol.h), which gives the process's id (0 for a stand-in
// that is no process), or nothing when the program could not be started; and a look at the
// process, waiting at most `patience` for it to end (a look that finds it ended has collected
// its status: the process is gone); and whether the display answers the program itself now
// (false where that cannot be told).
struct WindowProcessLink {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<std::optional<pid_t>(int socket, int frames)> start;
  std::function<WindowProgramState(pid_t pid, std::chrono::milliseconds patience)> look;
  std::function<bool()> display_answers;
};

// The picture window as the program sees it: the window program (grating-window) shows it in a
// process of its own, started at GetReady (once the first prompt is out) or at the first Open.
// The program never waits on it without a deadline and reads the keyboard while it waits, so
// that the break key ends the program at every moment.
//   - A window program that cannot be started, or that does not open the first window within
//     kWindowOpenLimit, or a display that refuses it, counts as no display: that Open and every
//     later one fail.
//   - A display that is lost once reached, even while the first window opens, ends the program
//     with the lost-display message and kLostDisplayExitCode.
//   - Once a window has been open, a window program that says its display is lost, or ends
//     with that exit status, ends the program as a lost display (the lost-display message and
//     kLostDisplayExitCode), however its end and its word reach the program; so does one that
//     does not answer within its limit while its display does not answer the program either
//     (within kDisplayAnswerLimit). A window program that ends otherwise (a crash), that has been
//     stopped, or that does not answer while its display does, ends the program with a message
//     of its own and exit code 1.
// The window program ends with the program.
std::unique_ptr<GraphicsAdapter> MakeWindowProcessAdapter(WindowProcessLink link);

// The window program at `path` (absolute; anything else is never started), on the steady clock.
WindowProcessLink WindowProgramAt(WindowSystem system, std::string path);

// The window program's path in the folder of the running program, or empty when that folder is
// unknown. Neither a search path nor the current directory counts.
std::string WindowProgramBesideProgram();

}  // namespace grating
