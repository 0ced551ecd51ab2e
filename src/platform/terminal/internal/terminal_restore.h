// SPDX-License-Identifier: MIT
#pragma once

#include <termios.h>

#include <string_view>

namespace grating {

// What every way out gives back to the program's terminal, and the signals that lead there (see
// terminal_console.cpp). The state is global because the signal handlers restore from it.

// Installs the signal handlers and the restoring at exit; once, later calls do nothing.
void InstallSignalHandlers();

// Sets `input`'s settings now, again where a signal interrupted it; false (errno says why) where
// the terminal refuses them. Async-signal-safe.
bool SetTerminalSettings(int input, const termios& settings);
// The settings that `input` had before raw mode, given back on the way out.
void SaveTerminalSettings(int input, const termios& saved);
// On the way out `output` gets the restore sequence and then a visible cursor. These are written
// through a descriptor of the terminal's own that never waits, given a short time to get through
// where the terminal has stopped reading, and then dropped: the way out never waits for the
// terminal. The descriptor is opened here (OpenNonBlockingTwin); where it cannot be, `output`
// itself is written without waiting for that moment. A stop (SIGTSTP) gives the settings and the
// cursor back the same way before the program stops.
void RestoreOutputOnTheWayOut(int output);
// The terminal behind `output` opened once more, for writing without waiting (an open file of
// its own, so that the shell's stays as it is); -1 where it cannot be opened, or where it would
// take the last descriptor the program may open. The caller closes it.
int OpenNonBlockingTwin(int output);
// How long the way out lets the restoring output wait for a terminal that does not read.
inline constexpr int kRestoreOutputGraceMilliseconds = 100;
// At most 256 bytes; a longer sequence is refused (false) and the one before stays.
bool SetTerminalRestoreSequence(std::string_view bytes);
// Gives back what was saved, once; async-signal-safe (tcsetattr and write only).
void RestoreTerminal();

// Opens the descriptor that wakes a waiting console when a signal comes (SIGINT, SIGWINCH,
// SIGCONT); once, later calls do nothing.
void OpenInterruptDescriptor();

// What the signal handlers have seen, as the console's parts read it.
class TerminalSignals {
 public:
  virtual ~TerminalSignals() = default;
  // The break key's signal (SIGINT from outside) has come.
  virtual bool BreakSignalled() const = 0;
  // Readable once a signal has come, so that a waiting console wakes; -1 when none could be made.
  virtual int WakeDescriptor() const = 0;
  virtual void DrainWake() = 0;
  // The terminal's size has changed (or is not known yet): each change counts up its generation.
  virtual void MarkSizeChanged() = 0;
  virtual unsigned SizeGeneration() const = 0;
  // Counted up each time the program goes on after a stop (SIGCONT).
  virtual unsigned ContinueGeneration() const = 0;
};

// The process's own, kept by the signal handlers.
TerminalSignals& ProcessSignals();

}  // namespace grating
