// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/terminal/terminal_charset.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_mode.h"

namespace grating {

// The start of the line on standard error when the output cannot be written, before the reason.
inline constexpr std::string_view kOutputCannotBeWritten = "grating: вывод не удаётся записать: ";

// The screen side of the terminal console: code page 866 text encoded for the terminal (UTF-8, or
// the locale's character set), the cursor's column tracked for erasing, what the screen shows kept
// for showing it again, the output held and written out. Output that cannot be written (a closed
// pipe, a full disk) ends the program at once with exit code 1 and a line on standard error.
class TerminalOutput {
 public:
  // `mode`, `input` (read while the terminal does not take the output) and `charset` (null for
  // UTF-8) outlive the output. The descriptor stays open.
  TerminalOutput(int output, const TerminalMode& mode, TerminalInput& input,
                 TerminalCharset* charset);
  ~TerminalOutput();
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  void Write(std::string_view cp866);
  void EraseBack(int count);
  void Clear();
  void WriteNote(std::string_view cp866);
  // Written at once, after what is held: image data, mode changes, questions to the terminal.
  void WriteRaw(std::string_view bytes);
  // After a stop: the text screen shown again unless hidden.
  void ShowScreenAgain();
  void SetTextHidden(bool hidden) { text_hidden_ = hidden; }

  // From now on the output is held until Flush, so that each screen update goes out in one write.
  void HoldUntilFlush() { holding_output_ = true; }
  // Writes what is held.
  void Flush();

  // The descriptor to watch for an error while the program waits (a pipe whose reader goes
  // away), or -1.
  int WatchedWhileWaiting() const;
  // The output is gone: the program ends with exit code 1, saying so on standard error.
  [[noreturn]] void Lost(int error);

  // The text written since the screen was last cleared, as sent (shown again after a stop).
  static constexpr std::size_t kMaximumScreenLog = 16 * 1024;

 private:
  // UTF-8 in the terminal's character set.
  std::string ForTerminal(std::string out);
  // Keeps what the text screen shows for ShowScreenAgain.
  void LogScreen(std::string_view bytes);
  // Writes the bytes, or holds them while the output is held.
  void WriteAll(std::string_view bytes);
  void WriteOut(std::string_view bytes);
  int Columns();

  int output_;
  const TerminalMode& mode_;
  TerminalInput& input_;
  TerminalCharset* charset_;
  // What the output is written through: where it is a terminal, a descriptor of its own that
  // does not wait, so that a terminal that has stopped reading does not keep the break key from
  // being read.
  int write_descriptor_;
  int own_write_descriptor_ = -1;  // that descriptor, when it was opened here
  bool line_feed_returns_ = false;  // the terminal's output processing turns LF into CR LF
  // The cursor's column as the output left it; equal to the width while a wrap is pending (a
  // character has been written into the last column and the next one goes to the next line).
  int column_ = 0;
  int columns_ = 80;
  unsigned width_generation_;  // the size generation that columns_ was read at
  bool text_hidden_ = false;
  // Nothing has been written since the screen was last cleared, so clearing it again is left out.
  bool screen_blank_ = false;
  bool holding_output_ = false;
  std::string held_output_;
  std::string screen_log_;
  // A break has come (the program is on its way out): a terminal that does not read gets only
  // a short time for each write.
  bool break_seen_ = false;
  // A write on the way out has been given up: later ones get no time at all.
  bool output_stalled_ = false;
  bool output_lost_ = false;
};

}  // namespace grating
