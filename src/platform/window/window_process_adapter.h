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

// What the window knows of its display.
enum class WindowDisplay : std::uint8_t {
  kUntried,  // no window has been asked for yet
  kNone,     // none was reached for the first window: the pictures go elsewhere, and Open fails
  kReached,  // a window has been shown on it: the pictures stay there; losing it ends the program
};

// The picture window shown by the window program (grating-window), started at GetReady or at the
// first Open; never waited on without a deadline, the keyboard read meanwhile (see the source for
// which silence and which end count as a lost display). The window program ends with the program.
class WindowProcessAdapter : public GraphicsAdapter {
 public:
  virtual WindowDisplay Display() const = 0;
};
std::unique_ptr<WindowProcessAdapter> MakeWindowProcessAdapter(WindowProcessLink link);

// The window program at `path` (absolute; anything else is never started), on the steady clock.
WindowProcessLink WindowProgramAt(WindowSystem system, std::string path);

// The window program's path in the folder of the running program, or empty when that folder is
// unknown. Neither a search path nor the current directory counts.
std::string WindowProgramBesideProgram();

}  // namespace grating
