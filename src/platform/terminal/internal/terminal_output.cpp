// SPDX-License-Identifier: MIT
#include "platform/terminal/internal/terminal_output.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/control_sequences/escape_sequences.h"
#include "platform/posix/error_text.h"
#include "platform/control_sequences/escape_sequences.h"
#include "platform/program_end/program_end.h"
#include "platform/text/cp866.h"

namespace grating {

// Writes the program's text to the terminal or pipe while tracking the cursor's column and whether
// the screen is blank. Write turns CP866 into the terminal's character set, moves column_ along
// and logs the converted bytes, which ShowScreenAgain replays. Output passes through WriteAll,
// which either holds it until Flush or hands it to WriteOut, the loop that meets full and lost
// outputs. delivery_ outlasts single calls, so one loss or one timeout decides how later writes
// behave.
TerminalOutput::TerminalOutput(int output, const TerminalMode& mode, TerminalCharset* charset,
                               TerminalClock& clock, TerminalSignals& signals, RoomWait room_wait)
    : output_(output),
      mode_(mode),
      charset_(charset),
      clock_(clock),
      signals_(signals),
      room_wait_(std::move(room_wait)),
      write_descriptor_(output),
      // Not the generation of now, so that the width is read before the first output.
      width_generation_(signals.SizeGeneration() - 1) {
  if (!mode.OutputIsTerminal()) return;
  termios output_settings{};
  if (::tcgetattr(output, &output_settings) == 0) {
    // Both flags are needed for a line feed to return the cursor to column 0 too; otherwise Write
    // leaves column_ alone at '\n'.
    if ((output_settings.c_oflag & OPOST) != 0 && (output_settings.c_oflag & ONLCR) != 0)
      line_feed_ = LineFeed::kDownAndReturn;
  }
  own_write_descriptor_ = OpenNonBlockingTwin(output);
  // Without a twin, writes go to the descriptor given, and there is nothing for the destructor to
  // close.
  if (own_write_descriptor_ >= 0) write_descriptor_ = own_write_descriptor_;
}

TerminalOutput::~TerminalOutput() {
  if (own_write_descriptor_ >= 0) ::close(own_write_descriptor_);
}

// The width is asked for again only when the signals' size generation has changed. An unknown or
// zero width counts as 80, so callers can divide rows by it.
int TerminalOutput::Columns() {
  if (const unsigned generation = signals_.SizeGeneration(); generation != width_generation_) {
    width_generation_ = generation;
    const std::optional<TerminalSize> size = mode_.Size();
    columns_ = size && size->columns > 0 ? size->columns : 80;
  }
  return columns_;
}

OutputStatus TerminalOutput::Write(std::string_view cp866) {
  if (text_ == ConsoleText::kHidden) return OutputStatus::kWritten;
  const int width = Columns();
  std::string out;
  out.reserve(cp866.size() * 2);
  for (char character : cp866) {
    const auto byte = static_cast<std::uint8_t>(character);
    // Each byte is converted, control characters included; the switch below only follows what they
    // do to the cursor.
    AppendUtf8(out, Cp866ToCodePoint(byte));
    switch (byte) {
      case '\r': column_ = 0; break;
      case '\n':
        if (line_feed_ == LineFeed::kDownAndReturn) column_ = 0;
        break;
      case '\b':
        // At a pending wrap the cursor stands in the last column, and one back is the one before.
        column_ = std::max(0, std::min(column_, width - 1) - 1);
        break;
      // Tab stops are every 8 columns and stop at the last one: at width 80, column 10 goes to 16
      // and column 78 to 79.
      case '\t': column_ = std::min((std::min(column_, width - 1) / 8 + 1) * 8, width - 1); break;
      default:
        if (byte < 0x20 || byte == 0x7F) break;
        // column_ may equal width, which is a pending wrap. At width 80 the 80th character leaves
        // 80, and the 81st lands on the next row and gives 1.
        column_ = column_ >= width ? 1 : column_ + 1;
        break;
    }
  }
  if (out.empty()) return OutputStatus::kWritten;
  screen_ = Screen::kWritten;
  out = ForTerminal(std::move(out));
  // Logged after conversion, so a replay must not convert again.
  LogScreen(out);
  return WriteAll(out);
}

std::string TerminalOutput::ForTerminal(std::string out) {
  return charset_ != nullptr ? charset_->FromUtf8(out) : out;
}

void TerminalOutput::LogScreen(std::string_view bytes) {
  screen_log_ += bytes;
  if (screen_log_.size() <= kMaximumScreenLog) return;
  // The older half goes, from a line's start on.
  const std::size_t line = screen_log_.find('\n', screen_log_.size() - kMaximumScreenLog / 2);
  // With no line feed in the newer half the whole log goes, rather than a replay starting inside a
  // line or an escape sequence.
  screen_log_.erase(0, line == std::string::npos ? screen_log_.size() : line + 1);
}

// Shown even while text is hidden. It is not logged and leaves column_ as it was, and the flush
// sends it after any output already held.
OutputStatus TerminalOutput::WriteNote(std::string_view cp866) {
  screen_ = Screen::kWritten;
  if (WriteAll(ForTerminal(Cp866ToUtf8(cp866))) == OutputStatus::kLost) return OutputStatus::kLost;
  return Flush();
}

OutputStatus TerminalOutput::ShowScreenAgain() {
  if (text_ == ConsoleText::kHidden || !mode_.OutputIsTerminal()) return OutputStatus::kWritten;
  std::string screen(kClearScreen);
  screen += screen_log_;
  return WriteAll(screen);
}

// Steps back over count columns, climbing a row at each left edge. At width 80, from column 3 with
// count 5, it ends one row up in column 78.
OutputStatus TerminalOutput::EraseBack(int count) {
  if (text_ == ConsoleText::kHidden) return OutputStatus::kWritten;
  if (count <= 0) return OutputStatus::kWritten;
  const int width = Columns();
  // A pending wrap starts from width, so the first step back reaches the last column; a stale
  // column beyond a narrowed width is cut down too.
  int column = std::min(column_, width);
  int rows_up = 0;
  for (int i = 0; i < count; ++i) {
    if (column > 0) {
      --column;
    } else {
      ++rows_up;
      column = width - 1;
    }
  }
  std::string out;
  if (rows_up > 0) {
    out += "\x1b[";
    AppendNumber(out, rows_up);
    out += 'A';
  }
  out += '\r';
  // Column 0 needs no move, and a parameter of 0 would still move the cursor one column right.
  if (column > 0) {
    out += "\x1b[";
    AppendNumber(out, column);
    out += 'C';
  }
  out += "\x1b[J";
  column_ = column;
  screen_ = Screen::kWritten;
  LogScreen(out);
  return WriteAll(out);
}

OutputStatus TerminalOutput::Clear() {
  if (screen_ == Screen::kBlank) return OutputStatus::kWritten;
  const OutputStatus status = WriteAll(kClearScreen);
  column_ = 0;
  screen_ = Screen::kBlank;
  // The log restarts with the blank screen, so a replay shows only what came after it.
  screen_log_.clear();
  return status;
}

OutputStatus TerminalOutput::WriteRaw(std::string_view bytes) {
  // Raw bytes are neither logged nor followed in column_, but they must mark the screen written,
  // or the next Clear would be skipped.
  if (!bytes.empty()) screen_ = Screen::kWritten;
  if (WriteAll(bytes) == OutputStatus::kLost) return OutputStatus::kLost;
  return Flush();
}

OutputStatus TerminalOutput::WriteAll(std::string_view bytes) {
  if (holding_ == Holding::kUntilFlush) {
    held_output_ += bytes;
    // Held output counts as written; a loss is reported only by the Flush that sends it.
    return OutputStatus::kWritten;
  }
  return WriteOut(bytes);
}

OutputStatus TerminalOutput::Flush() {
  if (held_output_.empty()) return OutputStatus::kWritten;
  const OutputStatus status = WriteOut(held_output_);
  // Emptied whatever the status, so output that was dropped is not sent again.
  held_output_.clear();
  return status;
}

OutputStatus TerminalOutput::WriteOut(std::string_view bytes) {
  // Once a break key is pending, what the terminal does not take within a short time is dropped.
  std::optional<TerminalClock::TimePoint> give_up;
  // After a loss the loop is not entered and kWritten is returned, so a loss is reported once.
  while (!bytes.empty() && delivery_ != Delivery::kLost) {
    const ssize_t written = ::write(write_descriptor_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written == 0) return OutputStatus::kWritten;
    if (errno != EAGAIN) {
      // Gone (EPIPE, ENOSPC, EIO): on the way out nothing is left to tell, else the program ends.
      delivery_ = Delivery::kLost;
      lost_error_ = errno;
      return mode_.Restored() ? OutputStatus::kWritten : OutputStatus::kLost;
    }
    // The terminal does not read: wait for room, reading the keys meanwhile.
    if (delivery_ == Delivery::kWaitForRoom && room_wait_.break_came()) {
      delivery_ = Delivery::kShortOnTheWayOut;
    }
    // The limit is set once per call, not renewed by partial writes. After an earlier call gave up
    // the grace is 0: a write is still tried, but the first full buffer ends it.
    if (!give_up && delivery_ != Delivery::kWaitForRoom) {
      give_up = clock_.Now() + std::chrono::milliseconds(delivery_ == Delivery::kGivenUp
                                                             ? 0
                                                             : kRestoreOutputGraceMilliseconds);
    }
    if (give_up && clock_.Now() >= *give_up) {
      delivery_ = Delivery::kGivenUp;
      return OutputStatus::kWritten;
    }
    pollfd watched{write_descriptor_, POLLOUT, 0};
    // After the wait the write is simply tried again, and a break key that came meanwhile is
    // noticed at the next full buffer.
    room_wait_.wait(watched, give_up);
  }
  return OutputStatus::kWritten;
}

// Gives the descriptor to watch for a vanished reader, or -1 for none, which TerminalInput::Wait
// leaves out of its poll.
int TerminalOutput::WatchedWhileWaiting() const {
  return !mode_.OutputIsTerminal() && !mode_.Restored() && delivery_ != Delivery::kLost ? output_
                                                                                        : -1;
}

// Only builds the line; the caller has to write it elsewhere, since marking the output lost makes
// WriteOut skip whatever follows.
std::string TerminalOutput::LostLine(int error) {
  delivery_ = Delivery::kLost;
  lost_error_ = error;
  std::string line(kOutputCannotBeWritten);
  line += RussianErrorText(error);
  line += '\n';
  return ForTerminal(std::move(line));
}

}  // namespace grating
