#include "platform/terminal/terminal_restore.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/escape_sequences.h"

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

// Set by SIGINT, which also writes a byte into the wake pipe so that a waiting console sees it.
std::atomic<bool> interrupt_requested{false};
int wake_pipe[2] = {-1, -1};
// Counted up by SIGWINCH; the width is read again before the next output.
std::atomic<unsigned> size_generation{0};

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

// Async-signal-safe: tcsetattr and write only.
void RestoreNow() {
  const int saved_errno = errno;
  if (terminal_restore.settings_pending.exchange(false)) {
    ::tcsetattr(terminal_restore.input, TCSANOW, &terminal_restore.saved);
  }
  if (terminal_restore.output_pending.exchange(false)) {
    // Without a descriptor that does not wait, nothing is written: a terminal that has stopped
    // reading would keep the program from ending.
    const int output = terminal_restore.nonblocking_output;
    const long deadline_ms = MillisecondsNow() + kRestoreOutputGraceMilliseconds;
    if (output >= 0) {
      // The restore sequence first: it may have to end a picture cut off by the signal.
      WriteSignalSafe(output, terminal_restore.sequence, terminal_restore.sequence_length.load(),
                      deadline_ms);
      WriteSignalSafe(output, kShowCursor.data(), kShowCursor.size(), deadline_ms);
    }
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

extern "C" void OnResize(int) {
  const int saved_errno = errno;
  size_generation.fetch_add(1);
  if (wake_pipe[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(wake_pipe[1], &byte, 1);
  }
  errno = saved_errno;
}

// Installed with SA_RESETHAND: the raised signal takes its default action once the handler returns.
extern "C" void OnFatalSignal(int signal_number) {
  RestoreNow();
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
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
                            SIGXFSZ, SIGVTALRM, SIGPROF}) {
    Install(signal_number, OnFatalSignal, SA_RESETHAND, true);
  }
  for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS}) {
    Install(signal_number, OnFatalSignal, SA_RESETHAND | SA_ONSTACK, false);
  }
  std::atexit(RestoreNow);
}

void OpenWakePipeOnce() {
  if (wake_pipe[0] >= 0) return;
  if (::pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe[0] = wake_pipe[1] = -1;
}

}  // namespace

void InstallSignalHandlers() { InstallHandlers(); }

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

void OpenInterruptDescriptor() { OpenWakePipeOnce(); }
int InterruptDescriptor() { return wake_pipe[0]; }
void DrainInterruptDescriptor() { DrainWakePipe(); }
bool InterruptRequested() { return interrupt_requested.load(); }

void MarkSizeChanged() { size_generation.fetch_add(1); }
unsigned SizeGeneration() { return size_generation.load(); }

}  // namespace grating
