#include "platform/terminal/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/text/cp866.h"
#include "platform/text/escape_sequences.h"
#include "platform/posix/program_end.h"
#include "platform/terminal/terminal_restore.h"

namespace grating {
namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
}

// A standard descriptor closed at start is opened on /dev/null, so that no later descriptor (the
// wake pipe, a display connection) takes its number: closed input then reads as its end.
void OpenClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
  }
}

}  // namespace

std::unique_ptr<TerminalConsole> OpenTerminalConsole() {
  OpenClosedStandardDescriptors();
  InstallSignalHandlers();
  auto console = std::make_unique<TerminalConsole>(STDIN_FILENO, STDOUT_FILENO);
  console->HoldOutputUntilWait();
  return console;
}

TerminalConsole::TerminalConsole(int input, int output)
    : input_(input), output_(output), write_descriptor_(output) {
  OpenInterruptDescriptor();
  termios settings{};
  input_is_terminal_ = ::isatty(input) == 1 && ::tcgetattr(input, &settings) == 0;
  output_is_terminal_ = ::isatty(output) == 1;
  if (input_is_terminal_) {
    SaveTerminalSettings(input, settings);
    // Raw: every key arrives at once and unechoed, Ctrl-C, Ctrl-S and Ctrl-Q included. The output
    // processing stays as it was; the program writes CR LF itself.
    settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                               ICRNL | IXON);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    settings.c_cflag |= CS8;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    ::tcsetattr(input, TCSANOW, &settings);
    raw_settings_ = settings;
  }
  if (output_is_terminal_) {
    termios output_settings{};
    if (::tcgetattr(output, &output_settings) == 0) {
      line_feed_returns_ = (output_settings.c_oflag & OPOST) != 0 &&
                           (output_settings.c_oflag & ONLCR) != 0;
    }
    RestoreOutputOnTheWayOut(output);
    own_write_descriptor_ = OpenNonBlockingTwin(output);
    if (own_write_descriptor_ >= 0) write_descriptor_ = own_write_descriptor_;
  }
  if (input_is_terminal_ || output_is_terminal_) charset_ = TerminalCharset::FromLocale();
  MarkSizeChanged();
  width_generation_ = SizeGeneration() - 1;
  report_generation_ = SizeGeneration();
  continue_generation_ = ContinueGeneration();
}

TerminalConsole::~TerminalConsole() {
  Restore();
  if (own_write_descriptor_ >= 0) ::close(own_write_descriptor_);
}

void TerminalConsole::Restore() {
  Flush();
  if (!restored_ && question_) {
    // Left by the break key, the program ends promptly: what comes meanwhile is dropped.
    const bool on_break = break_taken_ || InterruptRequested() || breaks_queued_ > 0;
    AwaitAnswer(false, on_break ? std::optional(Clock::now() + kBreakDrain) : std::nullopt);
  }
  question_.reset();
  RestoreTerminal();
  restored_ = true;
}

Key TerminalConsole::NextKey() {
  for (;;) {
    if (!keys_.empty()) {
      const Key key = keys_.front();
      keys_.pop_front();
      if (key.kind == Key::Kind::kBreak) {
        --breaks_queued_;
        break_taken_ = true;
      }
      return key;
    }
    if (InterruptRequested()) {
      break_taken_ = true;
      return kBreakKey;
    }
    if (input_ended_) return kEndOfInputKey;
    if (const unsigned generation = ContinueGeneration(); generation != continue_generation_) {
      continue_generation_ = generation;
      TakeTerminalAgain();
      return kResizedKey;
    }
    if (const unsigned generation = SizeGeneration(); generation != report_generation_) {
      report_generation_ = generation;
      return kResizedKey;
    }
    WaitForInput(true);
  }
}

bool TerminalConsole::BreakPending() {
  const Clock::time_point now = Clock::now();
  if (keys_.empty() ||
      (keys_.size() < kMaximumTypeAhead && now - last_look_ >= kTypeAheadLookInterval)) {
    last_look_ = now;
    WaitForInput(false);
  }
  break_taken_ = break_taken_ || InterruptRequested() || breaks_queued_ > 0;
  return InterruptRequested() || breaks_queued_ > 0;
}

bool TerminalConsole::WaitBeside(int descriptor, std::chrono::milliseconds limit) {
  Flush();
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    if (InterruptRequested() || breaks_queued_ > 0) return false;
    pollfd watched{descriptor, POLLIN, 0};
    const int ready = PollBesideInput(watched, MillisecondsUntil(deadline));
    if (ready > 0 && watched.revents != 0) return true;
    if (ready == 0 || Clock::now() >= deadline) return false;
  }
}

void TerminalConsole::DiscardInput() {
  // The replies that have come are taken first: they may end the question.
  for (pollfd input{input_, POLLIN, 0}; question_ && !input_ended_ && ::poll(&input, 1, 0) > 0;)
    ReadInput();
  keys_.clear();
  breaks_queued_ = 0;
  decoder_.Clear();
  sequence_deadline_.reset();
  if (input_is_terminal_) ::tcflush(input_, TCIFLUSH);
}

void TerminalConsole::WaitForInput(bool wait) {
  pollfd descriptors[4];
  nfds_t count = 0;
  int input_index = -1;
  int wake_index = -1;
  int source_index = -1;
  int output_index = -1;
  // A pipe whose reader has gone is seen while the program waits, not only at its next write.
  if (!output_is_terminal_ && !restored_) {
    descriptors[count] = {output_, 0, 0};
    output_index = static_cast<int>(count++);
  }
  if (!input_ended_) {
    descriptors[count] = {input_, POLLIN, 0};
    input_index = static_cast<int>(count++);
  }
  if (const int interrupt = InterruptDescriptor(); interrupt >= 0) {
    descriptors[count] = {interrupt, POLLIN, 0};
    wake_index = static_cast<int>(count++);
  }
  KeySource* const key_source = key_source_;
  const int source_descriptor = key_source != nullptr ? key_source->WaitDescriptor() : -1;
  if (source_descriptor >= 0) {
    descriptors[count] = {source_descriptor, POLLIN, 0};
    source_index = static_cast<int>(count++);
  }

  int timeout_ms = wait ? -1 : 0;
  if (wait && sequence_deadline_) timeout_ms = MillisecondsUntil(*sequence_deadline_);
  // The first wait's task waits its turn until the console has had nothing to do for a moment,
  // so that the terminal shows what came before it first.
  const bool task_due = wait && first_wait_task_;
  const int quiet_ms = static_cast<int>(kFirstWaitQuiet.count());
  if (task_due && (timeout_ms < 0 || timeout_ms > quiet_ms)) timeout_ms = quiet_ms;
  if (wait) Flush();

  const int ready = ::poll(descriptors, count, timeout_ms);
  if (ready < 0) return;  // a signal: the caller looks again
  if (ready == 0 && task_due) {
    // The task may read keys itself (waiting on something, watching for the break key): the
    // caller looks at them before it waits again.
    std::exchange(first_wait_task_, nullptr)();
    return;
  }
  if (output_index >= 0 && (descriptors[output_index].revents & POLLERR) != 0 && !output_lost_) {
    output_lost_ = true;
    OutputLost(EPIPE);
  }
  if (wake_index >= 0 && descriptors[wake_index].revents != 0) DrainInterruptDescriptor();
  if (input_index >= 0 && descriptors[input_index].revents != 0) ReadInput();
  if (key_source != nullptr &&
      (source_descriptor < 0 || descriptors[source_index].revents != 0)) {
    const std::size_t first = keys_.size();
    key_source->TakeKeys(keys_);
    CountBreaks(first);
  }
  if (sequence_deadline_ && Clock::now() >= *sequence_deadline_) {
    if (question_ && !question_->answered && decoder_.InsideReply() &&
        Clock::now() < question_->deadline) {
      // The rest of an awaited reply is still on its way.
      sequence_deadline_ = question_->deadline;
      return;
    }
    decoder_.Timeout();
    sequence_deadline_.reset();
    TakeDecodedKeys();
  }
}

void TerminalConsole::ReadInput() {
  char bytes[4096];
  const ssize_t got = ::read(input_, bytes, sizeof bytes);
  if (got > 0) {
    const std::string_view typed(bytes, static_cast<std::size_t>(got));
    if (charset_ != nullptr) {
      decoder_.Feed(charset_->ToUtf8(typed));
    } else {
      decoder_.Feed(typed);
    }
    if (decoder_.Pending()) {
      sequence_deadline_ = Clock::now() + kSequenceTimeout;
    } else {
      sequence_deadline_.reset();
    }
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    // The end of a pipe or file, a hung-up terminal, a closed descriptor.
    input_ended_ = true;
    decoder_.Timeout();
    sequence_deadline_.reset();
  }
  TakeDecodedKeys();
  TakeReplies();
}

void TerminalConsole::TakeReplies() {
  for (std::string& reply : decoder_.TakeReplies()) {
    if (!question_ || question_->answered || Clock::now() >= question_->deadline) continue;
    const bool last = question_->is_last && question_->is_last(reply);
    question_->replies.push_back(std::move(reply));
    question_->answered = last;
  }
}

void TerminalConsole::TakeDecodedKeys() {
  std::deque<Key>& decoded = decoder_.keys();
  const std::size_t first = keys_.size();
  keys_.insert(keys_.end(), decoded.begin(), decoded.end());
  decoded.clear();
  CountBreaks(first);
}

void TerminalConsole::CountBreaks(std::size_t first) {
  breaks_queued_ += static_cast<std::size_t>(
      std::count_if(keys_.begin() + static_cast<std::ptrdiff_t>(first), keys_.end(),
                    [](const Key& key) { return key.kind == Key::Kind::kBreak; }));
}

void TerminalConsole::AttachKeySource(KeySource* source) { key_source_ = source; }

int TerminalConsole::Columns() {
  if (const unsigned generation = SizeGeneration(); generation != width_generation_) {
    width_generation_ = generation;
    const std::optional<TerminalSize> size = Size();
    columns_ = size && size->columns > 0 ? size->columns : 80;
  }
  return columns_;
}

void TerminalConsole::Write(std::string_view cp866) {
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
      case '\t': column_ = std::min((std::min(column_, width - 1) / 8 + 1) * 8, width - 1); break;
      default:
        if (byte < 0x20 || byte == 0x7F) break;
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

std::string TerminalConsole::ForTerminal(std::string out) {
  return charset_ != nullptr ? charset_->FromUtf8(out) : out;
}

void TerminalConsole::LogScreen(std::string_view bytes) {
  screen_log_ += bytes;
  if (screen_log_.size() <= kMaximumScreenLog) return;
  // The older half goes, from a line's start on.
  const std::size_t line = screen_log_.find('\n', screen_log_.size() - kMaximumScreenLog / 2);
  screen_log_.erase(0, line == std::string::npos ? screen_log_.size() : line + 1);
}

void TerminalConsole::WriteNote(std::string_view cp866) {
  std::string out;
  for (char character : cp866)
    AppendUtf8(out, Cp866ToCodePoint(static_cast<std::uint8_t>(character)));
  screen_blank_ = false;
  WriteAll(ForTerminal(std::move(out)));
  Flush();
}

void TerminalConsole::TakeTerminalAgain() {
  if (input_is_terminal_ && !restored_) ::tcsetattr(input_, TCSANOW, &raw_settings_);
  ++screen_lost_count_;
  if (text_hidden_ || !output_is_terminal_) return;
  std::string screen(kClearScreen);
  screen += screen_log_;
  WriteAll(screen);
}

void TerminalConsole::EraseBack(int count) {
  if (text_hidden_) return;
  if (count <= 0) return;
  const int width = Columns();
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

void TerminalConsole::Clear() {
  if (screen_blank_) return;
  WriteAll(kClearScreen);
  column_ = 0;
  screen_blank_ = true;
  screen_log_.clear();
}

std::optional<TerminalSize> TerminalConsole::Size() const {
  for (const auto& [descriptor, is_terminal] :
       {std::pair{output_, output_is_terminal_}, std::pair{input_, input_is_terminal_}}) {
    winsize size{};
    if (is_terminal && ::ioctl(descriptor, TIOCGWINSZ, &size) == 0) {
      return TerminalSize{size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
    }
  }
  return std::nullopt;
}

void TerminalConsole::WriteRaw(std::string_view bytes) {
  if (!bytes.empty()) screen_blank_ = false;
  WriteAll(bytes);
  Flush();
}

void TerminalConsole::WriteAll(std::string_view bytes) {
  if (holding_output_) {
    held_output_ += bytes;
  } else {
    WriteOut(bytes);
  }
}

void TerminalConsole::Flush() {
  if (held_output_.empty()) return;
  WriteOut(held_output_);
  held_output_.clear();
}

void TerminalConsole::WriteOut(std::string_view bytes) {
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
      if (restored_) return;
      OutputLost(errno);
    }
    // The terminal does not read: wait for room, reading the keys meanwhile.
    break_seen_ = break_seen_ || InterruptRequested() || breaks_queued_ > 0;
    if (!give_up && break_seen_) {
      give_up = Clock::now() + std::chrono::milliseconds(
                                   output_stalled_ ? 0 : kRestoreOutputGraceMilliseconds);
    }
    if (give_up && Clock::now() >= *give_up) {
      output_stalled_ = true;
      return;
    }
    pollfd watched{write_descriptor_, POLLOUT, 0};
    PollBesideInput(watched, give_up ? MillisecondsUntil(*give_up) : -1);
  }
}

int TerminalConsole::PollBesideInput(pollfd& watched, int timeout_ms) {
  pollfd descriptors[3];
  nfds_t count = 0;
  descriptors[count++] = watched;
  const int interrupt = InterruptDescriptor();
  if (interrupt >= 0) descriptors[count++] = {interrupt, POLLIN, 0};
  // Keys beyond the type-ahead stay unread; a break behind them is seen once they are taken.
  const bool read_input = !input_ended_ && keys_.size() < kMaximumTypeAhead;
  if (read_input) descriptors[count++] = {input_, POLLIN, 0};
  const int ready = ::poll(descriptors, count, timeout_ms);
  if (ready > 0) {
    if (interrupt >= 0 && descriptors[1].revents != 0) DrainInterruptDescriptor();
    if (read_input && descriptors[count - 1].revents != 0) ReadInput();
  }
  watched.revents = descriptors[0].revents;
  return ready;
}

void TerminalConsole::OutputLost(int error) {
  std::string line = "grating: the output cannot be written: ";
  line += std::strerror(error);
  line += '\n';
  if (output_ != STDERR_FILENO) {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  }
  EndProgram(1);
}

void TerminalConsole::Ask(std::string_view question, std::chrono::milliseconds timeout,
                          std::function<bool(std::string_view reply)> is_last) {
  question_.reset();
  if (!input_is_terminal_ || !output_is_terminal_ || input_ended_) return;
  decoder_.TakeReplies();
  screen_blank_ = false;
  WriteAll(question);
  Flush();
  question_ = Question{Clock::now() + timeout, std::move(is_last), {}, false};
  TakeReplies();
}

void TerminalConsole::AwaitAnswer(bool until_break, std::optional<Clock::time_point> limit) {
  const auto until = [&] {
    return limit ? std::min(*limit, question_->deadline) : question_->deadline;
  };
  while (question_ && !question_->answered && !input_ended_ && Clock::now() < until() &&
         !(until_break && (InterruptRequested() || breaks_queued_ > 0))) {
    pollfd descriptors[2] = {{input_, POLLIN, 0}, {InterruptDescriptor(), POLLIN, 0}};
    const nfds_t count = descriptors[1].fd >= 0 ? 2 : 1;
    if (::poll(descriptors, count, MillisecondsUntil(until())) <= 0) continue;
    if (count == 2 && descriptors[1].revents != 0) DrainInterruptDescriptor();
    if (descriptors[0].revents != 0) ReadInput();
  }
}

std::vector<std::string> TerminalConsole::Answers() {
  if (!question_) return {};
  AwaitAnswer(true);
  std::vector<std::string> replies = std::exchange(question_->replies, {});
  // Left by a break key, the question stays open for the way out.
  if (question_->answered || input_ended_ || Clock::now() >= question_->deadline) question_.reset();
  return replies;
}

bool TerminalConsole::SetRestoreSequence(std::string_view bytes) {
  return SetTerminalRestoreSequence(bytes);
}

}  // namespace grating
