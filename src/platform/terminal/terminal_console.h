// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "platform/console/console_device.h"
#include "platform/console/terminal_channel.h"
#include "platform/terminal/terminal_clock.h"

namespace grating {

// The console device over a terminal (or a pipe, a file), which is also the channel for the
// pictures drawn in it: raw mode while it runs, everything given back by Restore.
class TerminalConsole : public ConsoleDevice, public TerminalChannel {
 public:
  // How long the bytes of one escape sequence may lie apart; a lone Esc is told by this timeout.
  static constexpr std::chrono::milliseconds kSequenceTimeout{50};
  static constexpr std::size_t kMaximumTypeAhead = 64 * 1024;
  // How long the console must have had nothing to do before the first wait's task runs.
  static constexpr std::chrono::milliseconds kFirstWaitQuiet{20};

  // From now on the output is held until the console waits for a key, writes raw bytes, asks
  // the terminal or is restored, so that each screen update goes out in one write.
  virtual void HoldOutputUntilWait() = 0;
  // Runs `task` once, at a wait for a key after kFirstWaitQuiet with nothing to do and
  // everything written before out (work that may follow the first prompt but not delay it).
  virtual void RunAtFirstWait(std::function<void()> task) = 0;
  virtual bool InputIsTerminal() const = 0;
  virtual bool OutputIsTerminal() const = 0;

  // One each for both faces, the console device's and the channel's.
  bool BreakPending() override = 0;
  void Clear() override = 0;
};

// The console over standard input and output, with the signal handlers that give the terminal
// back on every way out; output that cannot be written ends the program with exit code 1.
std::unique_ptr<TerminalConsole> OpenTerminalConsole();

// What a console over other descriptors is made with.
struct TerminalConsoleOptions {
  std::chrono::milliseconds sequence_timeout = TerminalConsole::kSequenceTimeout;
  // Null for the wall clock; else it outlives the console.
  TerminalClock* clock = nullptr;
};

// A console over the given descriptors, which stay open; raw mode where `input` is a terminal.
std::unique_ptr<TerminalConsole> MakeTerminalConsole(int input, int output,
                                                     TerminalConsoleOptions options = {});

}  // namespace grating
