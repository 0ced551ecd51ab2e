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

// How the window program stands when the program looks at it.
enum class WindowProgramState : std::uint8_t {
  kRunning,
  kStopped,              // by a signal
  kEndedForLostDisplay,  // with the exit status kLostDisplayExitCode
  kEnded,                // in any other way (a crash, a signal, another status)
};

// What the window adapter needs from outside, so that tests can stand in for it.
struct WindowProcessLink {
  // The clock its deadlines are read on.
  std::function<std::chrono::steady_clock::time_point()> now;
  // Starts the window program with its ends of the socket and the frames' memory file
  // (window_protocol.h): its process id (0 for a stand-in), or nothing when it cannot start.
  std::function<std::optional<pid_t>(int socket, int frames)> start;
  // Looks at it, waiting at most `patience` for it to end; one found ended has been collected.
  std::function<WindowProgramState(pid_t pid, std::chrono::milliseconds patience)> look;
  // Whether the display answers the program itself now (false where that cannot be told).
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
