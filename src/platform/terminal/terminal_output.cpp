// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_output.h"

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
#include "platform/program_end/program_end.h"
#include "platform/terminal/terminal_restore.h"
#include "platform/text/cp866.h"

namespace grating {

// Turns text into bytes for the terminal while tracking where they leave the cursor. Write and
// EraseBack update the column, add what they send to the screen log and pass it to WriteAll, which
// holds it or hands it to WriteOut. WriteNote and WriteRaw touch neither column nor log, and flush
// at once, so held output goes out ahead of them. WriteOut loops until the bytes are taken, the
// output is lost or a break's grace time runs out, polling the input while the terminal is full.
TerminalOutput::TerminalOutput(int output, const TerminalMode& mode, TerminalInput& input,
                               TerminalCharset* charset)
    : output_(output),
      mode_(mode),
      input_(input),
      charset_(charset),
      write_descriptor_(output),
      // Not the generation of now, so that the width is read before the first output.
      width_generation_(SizeGeneration() - 1) {
  if (!mode.OutputIsTerminal()) return;
  termios output_settings{};
  if (::tcgetattr(output, &output_settings) == 0) {
    // ONLCR has an effect only while OPOST is on, so both are needed.
    line_feed_returns_ =
        (output_settings.c_oflag & OPOST) != 0 && (output_settings.c_oflag & ONLCR) != 0;
  }
  own_write_descriptor_ = OpenNonBlockingTwin(output);
  // If the twin cannot be opened, writes go through the caller's descriptor, which may block.
  if (own_write_descriptor_ >= 0) write_descriptor_ = own_write_descriptor_;
}

TerminalOutput::~TerminalOutput() {
  if (own_write_descriptor_ >= 0) ::close(own_write_descriptor_);
}

int TerminalOutput::Columns() {
  if (const unsigned generation = SizeGeneration(); generation != width_generation_) {
    // Stored before the size is read, so a resize arriving in between is noticed at the next call.
    width_generation_ = generation;
    const std::optional<TerminalSize> size = mode_.Size();
    columns_ = size && size->columns > 0 ? size->columns : 80;
  }
  return columns_;
}

void TerminalOutput::Write(std::string_view cp866) {
  // Hidden text is dropped for good: it is not logged, so ShowScreenAgain cannot bring it back.
  if (text_hidden_) return;
  const int width = Columns();
  std::string out;
  out.reserve(cp866.size() * 2);
  for (char character : cp866) {
    const auto byte = static_cast<std::uint8_t>(character);
    AppendUtf8(out, Cp866ToCodePoint(byte));
    switch (byte) {
      case '\r': column_ = 0; break;
      case '\n':
        if (line_feed_returns_) column_ = 0;
        break;
      case '\b':
        // At a pending wrap the cursor stands in the last column, and one back is the one before.
        column_ = std::max(0, std::min(column_, width - 1) - 1);
        break;
      // At width 80, column 3 goes to 8, while 75 would give 80 and is held at 79: a tab never
      // leaves a wrap pending.
      case '\t': column_ = std::min((std::min(column_, width - 1) / 8 + 1) * 8, width - 1); break;
      default:
        if (byte < 0x20 || byte == 0x7F) break;
        // At a pending wrap (80 of 80) the character lands in the next row's first column, leaving
        // the cursor at 1.
        column_ = column_ >= width ? 1 : column_ + 1;
        break;
    }
  }
  if (out.empty()) return;
  screen_blank_ = false;
  out = ForTerminal(std::move(out));
  LogScreen(out);
  WriteAll(out);
}

std::string TerminalOutput::ForTerminal(std::string out) {
  return charset_ != nullptr ? charset_->FromUtf8(out) : out;
}

void TerminalOutput::LogScreen(std::string_view bytes) {
  screen_log_ += bytes;
  if (screen_log_.size() <= kMaximumScreenLog) return;
  // The older half goes, from a line's start on.
  const std::size_t line = screen_log_.find('\n', screen_log_.size() - kMaximumScreenLog / 2);
  // Without a line feed in the newer half the whole log goes, as a cut within a line could split
  // an escape sequence.
  screen_log_.erase(0, line == std::string::npos ? screen_log_.size() : line + 1);
}

void TerminalOutput::WriteNote(std::string_view cp866) {
  screen_blank_ = false;
  WriteAll(ForTerminal(Cp866ToUtf8(cp866)));
  Flush();
}

void TerminalOutput::ShowScreenAgain() {
  if (text_hidden_ || !mode_.OutputIsTerminal()) return;
  std::string screen(kClearScreen);
  screen += screen_log_;
  // The log is already in the terminal's character set, and logging it again would double it.
  WriteAll(screen);
}

void TerminalOutput::EraseBack(int count) {
  if (text_hidden_) return;
  if (count <= 0) return;
  const int width = Columns();
  int column = std::min(column_, width);
  int rows_up = 0;
  // At width 80, 5 back from column 2 passes 1 and 0, then goes one row up to 79, 78 and 77.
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
  // Terminals take a count of 0 as 1, so column 0 sends no move.
  if (column > 0) {
    out += "\x1b[";
    AppendNumber(out, column);
    out += 'C';
  }
  out += "\x1b[J";
  column_ = column;
  screen_blank_ = false;
  LogScreen(out);
  WriteAll(out);
}

void TerminalOutput::Clear() {
  if (screen_blank_) return;
  WriteAll(kClearScreen);
  column_ = 0;
  screen_blank_ = true;
  screen_log_.clear();
}

void TerminalOutput::WriteRaw(std::string_view bytes) {
  if (!bytes.empty()) screen_blank_ = false;
  WriteAll(bytes);
  Flush();
}

void TerminalOutput::WriteAll(std::string_view bytes) {
  if (holding_output_) {
    held_output_ += bytes;
  } else {
    WriteOut(bytes);
  }
}

void TerminalOutput::Flush() {
  if (held_output_.empty()) return;
  WriteOut(held_output_);
  // Holding stays on, so later output gathers until the next Flush.
  held_output_.clear();
}

void TerminalOutput::WriteOut(std::string_view bytes) {
  using Clock = std::chrono::steady_clock;
  // Once a break key is pending, what the terminal does not take within a short time is dropped.
  std::optional<Clock::time_point> give_up;
  while (!bytes.empty() && !output_lost_) {
    const ssize_t written = ::write(write_descriptor_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written == 0) return;
    if (errno != EAGAIN) {
      // Gone (EPIPE, ENOSPC, EIO): on the way out nothing is left to tell, else the program ends.
      output_lost_ = true;
      if (mode_.Restored()) return;
      Lost(errno);
    }
    // The terminal does not read: wait for room, reading the keys meanwhile.
    break_seen_ = break_seen_ || input_.BreakCame();
    // Set once per call, so partial writes do not extend the time; after an earlier stall it is
    // zero, and the first refusal ends the call.
    if (!give_up && break_seen_) {
      give_up = Clock::now() + std::chrono::milliseconds(
                                   output_stalled_ ? 0 : kRestoreOutputGraceMilliseconds);
    }
    if (give_up && Clock::now() >= *give_up) {
      output_stalled_ = true;
      return;
    }
    pollfd watched{write_descriptor_, POLLOUT, 0};
    // Without a break the wait has no limit, but a break key wakes the poll and the next refused
    // write starts the grace time.
    input_.PollBeside(watched, give_up ? MillisecondsUntil(*give_up) : -1);
  }
}

int TerminalOutput::WatchedWhileWaiting() const {
  return !mode_.OutputIsTerminal() && !mode_.Restored() && !output_lost_ ? output_ : -1;
}

void TerminalOutput::Lost(int error) {
  output_lost_ = true;
  std::string line(kOutputCannotBeWritten);
  line += RussianErrorText(error);
  line += '\n';
  line = ForTerminal(std::move(line));
  // When the lost output is standard error itself, the line has nowhere to go.
  if (output_ != STDERR_FILENO) {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  }
  EndProgram(1);
}

}  // namespace grating
