#include "platform/terminal/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/cp866.h"

namespace grating {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::size_t kRestoreSequenceCapacity = 256;

// What every way out gives back to the terminal. Global because the signal handlers restore from
// it: each field is written before the flag that lets a handler use it.
struct TerminalRestore {
  int input = -1;   // a terminal whose settings were changed
  int output = -1;  // a terminal that gets the cursor and the restore sequence
  termios saved{};
  std::atomic<bool> settings_pending{false};
  std::atomic<bool> output_pending{false};
  char sequence[kRestoreSequenceCapacity] = {};
  std::atomic<std::size_t> sequence_length{0};
};
TerminalRestore terminal_restore;

// Set by SIGINT, which also writes a byte into the wake pipe so that a waiting console sees it.
std::atomic<bool> interrupt_requested{false};
int wake_pipe[2] = {-1, -1};
// Set by SIGWINCH; the width is read again before the next output.
std::atomic<bool> size_changed{true};

void WriteSignalSafe(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Async-signal-safe: tcsetattr and write only.
void RestoreTerminal() {
  const int saved_errno = errno;
  if (terminal_restore.settings_pending.exchange(false)) {
    ::tcsetattr(terminal_restore.input, TCSANOW, &terminal_restore.saved);
  }
  if (terminal_restore.output_pending.exchange(false)) {
    WriteSignalSafe(terminal_restore.output, kShowCursor.data(), kShowCursor.size());
    WriteSignalSafe(terminal_restore.output, terminal_restore.sequence,
                    terminal_restore.sequence_length.load());
  }
  errno = saved_errno;
}

void DrainWakePipe() {
  char bytes[64];
  if (wake_pipe[0] < 0) return;
  while (::read(wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

extern "C" void OnInterrupt(int) {
  const int saved_errno = errno;
  interrupt_requested.store(true);
  if (wake_pipe[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(wake_pipe[1], &byte, 1);
  }
  errno = saved_errno;
}

extern "C" void OnResize(int) { size_changed.store(true); }

// Installed with SA_RESETHAND: the raised signal takes its default action once the handler returns.
extern "C" void OnFatalSignal(int signal_number) {
  RestoreTerminal();
  ::raise(signal_number);
}

void Install(int signal_number, void (*handler)(int), int flags, bool keep_if_ignored) {
  struct sigaction action {};
  if (keep_if_ignored) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
  }
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

void InstallSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;

  // The crash handlers run on their own stack, so that a stack overflow still restores.
  static char alternate_stack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  ::sigaltstack(&stack, nullptr);

  // A signal ignored when the program started (nohup, a background job) stays ignored.
  Install(SIGINT, OnInterrupt, 0, true);
  Install(SIGWINCH, OnResize, SA_RESTART, false);
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
                            SIGXFSZ, SIGVTALRM, SIGPROF}) {
    Install(signal_number, OnFatalSignal, SA_RESETHAND, true);
  }
  for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS}) {
    Install(signal_number, OnFatalSignal, SA_RESETHAND | SA_ONSTACK, false);
  }
  std::atexit(RestoreTerminal);
}

void OpenWakePipe() {
  if (wake_pipe[0] >= 0) return;
  if (::pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe[0] = wake_pipe[1] = -1;
}

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
}

void AppendNumber(std::string& out, int number) { out += std::to_string(number); }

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

std::unique_ptr<ConsoleDevice> OpenTerminalConsole() {
  OpenClosedStandardDescriptors();
  InstallSignalHandlers();
  return std::make_unique<TerminalConsole>(STDIN_FILENO, STDOUT_FILENO);
}

TerminalConsole::TerminalConsole(int input, int output) : input_(input), output_(output) {
  OpenWakePipe();
  termios settings{};
  input_is_terminal_ = ::isatty(input) == 1 && ::tcgetattr(input, &settings) == 0;
  output_is_terminal_ = ::isatty(output) == 1;
  if (input_is_terminal_) {
    terminal_restore.input = input;
    terminal_restore.saved = settings;
    terminal_restore.settings_pending.store(true);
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
  }
  if (output_is_terminal_) {
    termios output_settings{};
    if (::tcgetattr(output, &output_settings) == 0) {
      line_feed_returns_ = (output_settings.c_oflag & OPOST) != 0 &&
                           (output_settings.c_oflag & ONLCR) != 0;
    }
    terminal_restore.output = output;
    terminal_restore.output_pending.store(true);
  }
  size_changed.store(true);
}

TerminalConsole::~TerminalConsole() { Restore(); }

void TerminalConsole::Restore() { RestoreTerminal(); }

Key TerminalConsole::NextKey() {
  for (;;) {
    if (!keys_.empty()) {
      const Key key = keys_.front();
      keys_.pop_front();
      if (key.kind == Key::Kind::kBreak) --breaks_queued_;
      return key;
    }
    if (interrupt_requested.load()) return Key{Key::Kind::kBreak, 3};
    if (input_ended_) return Key{Key::Kind::kEndOfInput, 0};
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
  return interrupt_requested.load() || breaks_queued_ > 0;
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
  if (wake_pipe[0] >= 0) {
    descriptors[count] = {wake_pipe[0], POLLIN, 0};
    wake_index = static_cast<int>(count++);
  }
  const int source_descriptor = key_source_ != nullptr ? key_source_->WaitDescriptor() : -1;
  if (source_descriptor >= 0) {
    descriptors[count] = {source_descriptor, POLLIN, 0};
    source_index = static_cast<int>(count++);
  }

  int timeout_ms = wait ? -1 : 0;
  if (wait && sequence_deadline_) timeout_ms = MillisecondsUntil(*sequence_deadline_);
  if (wait && key_source_ != nullptr && source_descriptor < 0) {
    const int interval = static_cast<int>(kKeySourceInterval.count());
    timeout_ms = timeout_ms < 0 ? interval : std::min(timeout_ms, interval);
  }

  if (::poll(descriptors, count, timeout_ms) < 0) return;  // a signal: the caller looks again
  if (wake_index >= 0 && descriptors[wake_index].revents != 0) DrainWakePipe();
  if (input_index >= 0 && descriptors[input_index].revents != 0) ReadInput();
  if (key_source_ != nullptr &&
      (source_descriptor < 0 || descriptors[source_index].revents != 0)) {
    const std::size_t first = keys_.size();
    key_source_->TakeKeys(keys_);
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
  if (size_changed.exchange(false)) {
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
  WriteAll(out);
}

void TerminalConsole::Clear() {
  WriteAll("\x1b[H\x1b[2J");
  column_ = 0;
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

void TerminalConsole::WriteRaw(std::string_view bytes) { WriteAll(bytes); }

void TerminalConsole::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(output_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      pollfd descriptor{output_, POLLOUT, 0};
      ::poll(&descriptor, 1, -1);
    } else {
      return;  // the output is gone; nothing is left to tell
    }
  }
}

std::vector<std::string> TerminalConsole::Query(
    std::string_view query, std::chrono::milliseconds timeout,
    const std::function<bool(std::string_view reply)>& is_last) {
  std::vector<std::string> replies;
  if (!input_is_terminal_ || !output_is_terminal_ || input_ended_) return replies;
  decoder_.TakeReplies();
  WriteAll(query);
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
  if (bytes.size() > kRestoreSequenceCapacity) return false;
  terminal_restore.sequence_length.store(0);
  std::memcpy(terminal_restore.sequence, bytes.data(), bytes.size());
  terminal_restore.sequence_length.store(bytes.size());
  return true;
}

}  // namespace grating
