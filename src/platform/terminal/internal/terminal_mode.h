// SPDX-License-Identifier: MIT
#pragma once

#include <termios.h>

#include <optional>

#include "platform/console/terminal_channel.h"

namespace grating {

// The program's terminal taken and given back: raw mode on the input while the program runs, and
// what every way out restores (the settings, the cursor, the restore sequence). Standard input or
// output that is not a terminal is left as it is.
class TerminalMode {
 public:
  // Enters raw mode where `input` is a terminal. Where the terminal refuses it, a line on standard
  // error says so and the keys are read as the terminal gives them.
  TerminalMode(int input, int output);
  // Restores, where Restore has not.
  ~TerminalMode();
  TerminalMode(const TerminalMode&) = delete;
  TerminalMode& operator=(const TerminalMode&) = delete;

  bool InputIsTerminal() const { return input_is_terminal_; }
  bool OutputIsTerminal() const { return output_is_terminal_; }
  // The size comes from the output, or else the input, if either is a terminal.
  std::optional<TerminalSize> Size() const;

  // After a stop, raw mode again (the stop gave the terminal its settings back).
  void TakeAgain();
  // Gives the terminal back; the way out does not do it again.
  void Restore();
  bool Restored() const { return restored_; }

 private:
  // Sets the input's settings; a refusal is told once on standard error.
  void SetRaw();

  int input_;
  int output_;
  bool input_is_terminal_ = false;
  bool output_is_terminal_ = false;
  termios raw_settings_{};  // the input's settings in raw mode, while it is a terminal
  bool restored_ = false;
  bool refusal_told_ = false;
};

}  // namespace grating
