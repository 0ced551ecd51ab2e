// SPDX-License-Identifier: MIT
#include "platform/terminal/internal/terminal_restore.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/control_sequences/escape_sequences.h"
#include "platform/program_end/program_end.h"

namespace grating {
namespace {

constexpr std::size_t kRestoreSequenceCapacity = 256;

// What every way out gives back to the terminal. Global because the signal handlers restore from
// it: each field is written before the flag that lets a handler use it.
struct TerminalRestore {
  int input = -1;   // a terminal whose settings were changed
  int output = -1;  // a terminal that gets the cursor and the restore sequence
  int nonblocking_output = -1;  // the same terminal, opened without waiting for writes
  termios saved{};
  std::atomic<bool> settings_pending{false};
  std::atomic<bool> output_pending{false};
  char sequence[kRestoreSequenceCapacity] = {};
  std::atomic<std::size_t> sequence_length{0};
};
TerminalRestore terminal_restore;

// Set by SIGINT, which also counts up the wake descriptor (an eventfd) so that a waiting console
// sees it.
std::atomic<bool> interrupt_requested{false};
int wake_descriptor = -1;
// Counted up by SIGWINCH; the width is read again before the next output.
std::atomic<unsigned> size_generation{0};
// Counted up by SIGCONT: the program has been stopped and goes on.
std::atomic<unsigned> continue_generation{0};

void Wake() {
  if (wake_descriptor < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_descriptor, &one, sizeof one);
}

long MillisecondsNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1'000'000L;
}

// Async-signal-safe: writes to a descriptor that does not wait, and waits for room until
// `deadline_ms` at most; what does not fit by then is dropped.
void WriteSignalSafe(int fd, const char* bytes, std::size_t size, long deadline_ms) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      const long left = deadline_ms - MillisecondsNow();
      if (left <= 0) return;
      pollfd room{fd, POLLOUT, 0};
      ::poll(&room, 1, static_cast<int>(left));
      continue;
    }
    if (written <= 0) return;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Async-signal-safe: the restore sequence (which may have to end a picture cut off by the signal)
// and a visible cursor, within a short time; a terminal that has stopped reading must not keep
// the program from ending. Where no descriptor of its own could be opened (the terminal belongs
// to another user, no descriptor is left), the terminal's own is made not to wait meanwhile.
void WriteOnTheWayOut(const char* sequence, std::size_t length) {
  const long deadline_ms = MillisecondsNow() + kRestoreOutputGraceMilliseconds;
  int output = terminal_restore.nonblocking_output;
  int flags = -1;
  if (output < 0) {
    output = terminal_restore.output;
    flags = ::fcntl(output, F_GETFL);
    if (flags < 0 || ::fcntl(output, F_SETFL, flags | O_NONBLOCK) != 0) return;
  }
  WriteSignalSafe(output, sequence, length, deadline_ms);
  WriteSignalSafe(output, kShowCursor.data(), kShowCursor.size(), deadline_ms);
  if (flags >= 0) ::fcntl(output, F_SETFL, flags);
}

// Async-signal-safe: tcsetattr, fcntl and write only. Settings that cannot be given back do not
// keep the cursor and the restore sequence from going out; where the terminal is still there (not
// hung up), a line on standard error says so.
void RestoreNow() {
  const int saved_errno = errno;
  if (terminal_restore.settings_pending.exchange(false) &&
      !SetTerminalSettings(terminal_restore.input, terminal_restore.saved) && errno != EIO) {
    constexpr char kLine[] = "grating: настройки терминала не удалось вернуть\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
  }
  if (terminal_restore.output_pending.exchange(false)) {
    WriteOnTheWayOut(terminal_restore.sequence, terminal_restore.sequence_length.load());
  }
  errno = saved_errno;
}

void DrainWake() {
  std::uint64_t count = 0;
  if (wake_descriptor < 0) return;
  [[maybe_unused]] const ssize_t got = ::read(wake_descriptor, &count, sizeof count);
}

// Sets `handler` for the signal; with `keep_if_ignored`, a signal that is ignored stays ignored.
// Async-signal-safe (sigaction only), so that a handler can set itself again.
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

extern "C" void OnInterrupt(int) {
  const int saved_errno = errno;
  interrupt_requested.store(true);
  Wake();
  errno = saved_errno;
}

extern "C" void OnResize(int) {
  const int saved_errno = errno;
  size_generation.fetch_add(1);
  Wake();
  errno = saved_errno;
}

// A stop from outside (kill -TSTP, a shell's suspend): the terminal is given back as for the way
// out, but kept for later, and the program stops; SIGCONT lets the console take it again.
extern "C" void OnStop(int) {
  const int saved_errno = errno;
  // Stopped even where the settings cannot be given back: the shell takes its own again.
  if (terminal_restore.settings_pending.load()) {
    SetTerminalSettings(terminal_restore.input, terminal_restore.saved);
  }
  if (terminal_restore.output_pending.load()) WriteOnTheWayOut(nullptr, 0);
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);
  // Going on, or not stopped at all (a process group without a shell, which the system does not
  // stop): the console takes the terminal again either way, and is stopped the same way next
  // time.
  continue_generation.fetch_add(1);
  Wake();
  Install(SIGTSTP, OnStop, SA_RESTART, false);
  errno = saved_errno;
}

extern "C" void OnContinue(int) {
  const int saved_errno = errno;
  continue_generation.fetch_add(1);
  Wake();
  errno = saved_errno;
}

// Installed with SA_RESETHAND: the raised signal takes its default action once the handler returns.
extern "C" void OnFatalSignal(int signal_number) {
  RestoreNow();
  ::raise(signal_number);
}

void InstallHandlers() {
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
  Install(SIGTSTP, OnStop, SA_RESTART, true);
  Install(SIGCONT, OnContinue, SA_RESTART, false);
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
                            SIGXFSZ, SIGVTALRM, SIGPROF}) {
    Install(signal_number, OnFatalSignal, SA_RESETHAND, true);
  }
  for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS}) {
    Install(signal_number, OnFatalSignal, SA_RESETHAND | SA_ONSTACK, false);
  }
  std::atexit(RestoreNow);
}

void OpenWakeDescriptorOnce() {
  if (wake_descriptor >= 0) return;
  wake_descriptor = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

// Whether one more descriptor can still be opened beside those open now.
bool DescriptorLeft() {
  const int spare = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (spare < 0) return false;
  ::close(spare);
  return true;
}

}  // namespace

void InstallSignalHandlers() { InstallHandlers(); }

bool SetTerminalSettings(int input, const termios& settings) {
  for (;;) {
    if (::tcsetattr(input, TCSANOW, &settings) == 0) return true;
    if (errno != EINTR) return false;
  }
}

void SaveTerminalSettings(int input, const termios& saved) {
  terminal_restore.input = input;
  terminal_restore.saved = saved;
  terminal_restore.settings_pending.store(true);
}

void RestoreOutputOnTheWayOut(int output) {
  terminal_restore.output_pending.store(false);
  if (terminal_restore.nonblocking_output >= 0) ::close(terminal_restore.nonblocking_output);
  terminal_restore.output = output;
  terminal_restore.nonblocking_output = OpenNonBlockingTwin(output);
  terminal_restore.output_pending.store(true);
}

int OpenNonBlockingTwin(int output) {
  // A new open file of the same terminal: its flags are its own.
  const std::string own = "/proc/self/fd/" + std::to_string(output);
  int twin = ::open(own.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (twin < 0) {
    char name[256];
    if (::ttyname_r(output, name, sizeof name) == 0) {
      twin = ::open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
  }
  // With few descriptors left, the last is kept for the files the program opens (the driver).
  if (twin >= 0 && !DescriptorLeft()) {
    ::close(twin);
    twin = -1;
  }
  return twin;
}

bool SetTerminalRestoreSequence(std::string_view bytes) {
  if (bytes.size() > kRestoreSequenceCapacity) return false;
  terminal_restore.sequence_length.store(0);
  std::memcpy(terminal_restore.sequence, bytes.data(), bytes.size());
  terminal_restore.sequence_length.store(bytes.size());
  return true;
}

void RestoreTerminal() { RestoreNow(); }

void OpenInterruptDescriptor() { OpenWakeDescriptorOnce(); }

namespace {

class ProcessSignalState final : public TerminalSignals {
 public:
  bool BreakSignalled() const override { return interrupt_requested.load(); }
  int WakeDescriptor() const override { return wake_descriptor; }
  void DrainWake() override { grating::DrainWake(); }
  void MarkSizeChanged() override { size_generation.fetch_add(1); }
  unsigned SizeGeneration() const override { return size_generation.load(); }
  unsigned ContinueGeneration() const override { return continue_generation.load(); }
};

}  // namespace

TerminalSignals& ProcessSignals() {
  static ProcessSignalState signals;
  return signals;
}

}  // namespace grating
