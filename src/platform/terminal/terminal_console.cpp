#include "platform/terminal/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/cp866.h"
#include "platform/escape_sequences.h"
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
  MarkSizeChanged();
  width_generation_ = SizeGeneration() - 1;
  report_generation_ = SizeGeneration();
}

TerminalConsole::~TerminalConsole() {
  Restore();
  if (own_write_descriptor_ >= 0) ::close(own_write_descriptor_);
}

void TerminalConsole::Restore() {
  Flush();
  RestoreTerminal();
  restored_ = true;
}

Key TerminalConsole::NextKey() {
  for (;;) {
    if (!keys_.empty()) {
      const Key key = keys_.front();
      keys_.pop_front();
      if (key.kind == Key::Kind::kBreak) --breaks_queued_;
      return key;
    }
    if (InterruptRequested()) return kBreakKey;
    if (input_ended_) return kEndOfInputKey;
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
  keys_.clear();
  breaks_queued_ = 0;
  decoder_.Clear();
  sequence_deadline_.reset();
  if (input_is_terminal_) ::tcflush(input_, TCIFLUSH);
}

void TerminalConsole::WaitForInput(bool wait) {
  pollfd descriptors[3];
  nfds_t count = 0;
  int input_index = -1;
  int wake_index = -1;
  int source_index = -1;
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
  if (wake_index >= 0 && descriptors[wake_index].revents != 0) DrainInterruptDescriptor();
  if (input_index >= 0 && descriptors[input_index].revents != 0) ReadInput();
  if (key_source != nullptr &&
      (source_descriptor < 0 || descriptors[source_index].revents != 0)) {
    const std::size_t first = keys_.size();
    key_source->TakeKeys(keys_);
    CountBreaks(first);
  }
  if (sequence_deadline_ && Clock::now() >= *sequence_deadline_) {
    decoder_.Timeout();
    sequence_deadline_.reset();
    TakeDecodedKeys();
  }
}

void TerminalConsole::ReadInput() {
  char bytes[4096];
  const ssize_t got = ::read(input_, bytes, sizeof bytes);
  if (got > 0) {
    decoder_.Feed(std::string_view(bytes, static_cast<std::size_t>(got)));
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
  if (!out.empty()) screen_blank_ = false;
  WriteAll(out);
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
  WriteAll(out);
}

void TerminalConsole::Clear() {
  if (screen_blank_) return;
  WriteAll(kClearScreen);
  column_ = 0;
  screen_blank_ = true;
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
  while (!bytes.empty()) {
    const ssize_t written = ::write(write_descriptor_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (!(written < 0 && errno == EAGAIN)) return;  // the output is gone; nothing is left to tell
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

std::vector<std::string> TerminalConsole::Query(
    std::string_view query, std::chrono::milliseconds timeout,
    const std::function<bool(std::string_view reply)>& is_last) {
  std::vector<std::string> replies;
  if (!input_is_terminal_ || !output_is_terminal_ || input_ended_) return replies;
  decoder_.TakeReplies();
  screen_blank_ = false;
  WriteAll(query);
  Flush();
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    for (std::string& reply : decoder_.TakeReplies()) {
      const bool last = is_last && is_last(reply);
      replies.push_back(std::move(reply));
      if (last) return replies;
    }
    if (input_ended_ || Clock::now() >= deadline) return replies;
    pollfd descriptor{input_, POLLIN, 0};
    if (::poll(&descriptor, 1, MillisecondsUntil(deadline)) > 0) ReadInput();
  }
}

bool TerminalConsole::SetRestoreSequence(std::string_view bytes) {
  return SetTerminalRestoreSequence(bytes);
}

}  // namespace grating
