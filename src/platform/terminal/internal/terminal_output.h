// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/internal/terminal_mode.h"
#include "platform/terminal/internal/terminal_restore.h"
#include "platform/terminal/terminal_charset.h"
#include "platform/terminal/terminal_clock.h"

struct pollfd;

namespace grating {

// The start of the line on standard error when the output cannot be written, before the reason.
inline constexpr std::string_view kOutputCannotBeWritten = "grating: вывод не удаётся записать: ";

// Whether what the output was given has gone out (or is held), or the output is lost.
enum class OutputStatus : std::uint8_t { kWritten, kLost };

// What the output is handed to wait for room in a terminal that does not read: whether the break
// key has come, and a wait until `watched` takes output or `deadline` (reading the keys meanwhile).
struct RoomWait {
  std::function<bool()> break_came;
  std::function<void(pollfd& watched, std::optional<TerminalClock::TimePoint> deadline)> wait;
};

// The screen side of the terminal console: code page 866 text encoded for the terminal, the
// cursor's column tracked for erasing, the screen kept for showing it again, the output held.
class TerminalOutput {
 public:
  // `mode`, `charset` (null for UTF-8), `clock` and `signals` outlive the output. The descriptor
  // stays open.
  TerminalOutput(int output, const TerminalMode& mode, TerminalCharset* charset,
                 TerminalClock& clock, TerminalSignals& signals, RoomWait room_wait);
  ~TerminalOutput();
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  [[nodiscard]] OutputStatus Write(std::string_view cp866);
  [[nodiscard]] OutputStatus EraseBack(int count);
  [[nodiscard]] OutputStatus Clear();
  [[nodiscard]] OutputStatus WriteNote(std::string_view cp866);
  // Written at once, after what is held: image data, mode changes, questions to the terminal.
  [[nodiscard]] OutputStatus WriteRaw(std::string_view bytes);
  // After a stop: the text screen shown again unless hidden.
  [[nodiscard]] OutputStatus ShowScreenAgain();
  void SetConsoleText(ConsoleText text) { text_ = text; }

  // From now on the output is held until Flush, so that each screen update goes out in one write.
  void HoldUntilFlush() { holding_ = Holding::kUntilFlush; }
  // Writes what is held.
  [[nodiscard]] OutputStatus Flush();

  // The descriptor to watch for an error while the program waits (a pipe whose reader goes
  // away), or -1.
  int WatchedWhileWaiting() const;
  // The output is gone (`error`): the line that says so on standard error, in the terminal's
  // character set; no more is written.
  std::string LostLine(int error);
  // The error that lost the output.
  int LostError() const { return lost_error_; }
  int Descriptor() const { return output_; }

  // The text written since the screen was last cleared, as sent (shown again after a stop).
  static constexpr std::size_t kMaximumScreenLog = 16 * 1024;

 private:
  // What the terminal's output processing makes of a line feed.
  enum class LineFeed : std::uint8_t { kDownOnly, kDownAndReturn };
  // Blank: nothing written since the screen was last cleared, so clearing it again is left out.
  enum class Screen : std::uint8_t { kWritten, kBlank };
  enum class Holding : std::uint8_t { kWriteAtOnce, kUntilFlush };
  // How a write that the terminal does not take is treated: waited for; given a short time, as
  // a break has come (the program is on its way out); given no time, as one on the way out has
  // been given up; or the output is gone.
  enum class Delivery : std::uint8_t { kWaitForRoom, kShortOnTheWayOut, kGivenUp, kLost };

  // UTF-8 in the terminal's character set.
  std::string ForTerminal(std::string out);
  // Keeps what the text screen shows for ShowScreenAgain.
  void LogScreen(std::string_view bytes);
  // Writes the bytes, or holds them while the output is held.
  OutputStatus WriteAll(std::string_view bytes);
  OutputStatus WriteOut(std::string_view bytes);
  int Columns();

  int output_;
  const TerminalMode& mode_;
  TerminalCharset* charset_;
  TerminalClock& clock_;
  TerminalSignals& signals_;
  RoomWait room_wait_;
  // What the output is written through: where it is a terminal, a descriptor of its own that
  // does not wait, so that a terminal that has stopped reading does not keep the break key from
  // being read.
  int write_descriptor_;
  int own_write_descriptor_ = -1;  // that descriptor, when it was opened here
  LineFeed line_feed_ = LineFeed::kDownOnly;
  // The cursor's column as the output left it; equal to the width while a wrap is pending (a
  // character has been written into the last column and the next one goes to the next line).
  int column_ = 0;
  int columns_ = 80;
  unsigned width_generation_;  // the size generation that columns_ was read at
  ConsoleText text_ = ConsoleText::kShown;
  Screen screen_ = Screen::kWritten;
  Holding holding_ = Holding::kWriteAtOnce;
  Delivery delivery_ = Delivery::kWaitForRoom;
  int lost_error_ = 0;
  std::string held_output_;
  std::string screen_log_;
};

}  // namespace grating
