#include "platform/console/foreign_call.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/console/console.h"
#include "platform/posix/program_end.h"

namespace grating {
namespace {

// How often a call past its deadline that does not wait in the kernel is looked at again.
constexpr long kLookAgainMicroseconds = 10'000;

// The standard error output, while foreign code runs: where it is the terminal, the libraries'
// own messages would land on the student's screen, so they go nowhere instead.
class QuietStandardError {
 public:
  QuietStandardError() {
    if (::isatty(STDERR_FILENO) != 1) return;
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ >= 0) ::dup2(null, STDERR_FILENO);
    ::close(null);
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

// Where the program's thread is, for the deadline's signal handler, which reads it.
enum Phase : int {
  kOutside,    // no call runs
  kCalling,    // the foreign code runs
  kFinishing,  // the call has ended; a deadline now is too late to matter
};

// Global: the deadline's handler jumps back through it.
struct CallState {
  sigjmp_buf back;
  volatile sig_atomic_t phase = kOutside;
  std::int64_t deadline_ns = 0;  // on the monotonic clock
  struct sigaction previous_alarm {};
};
CallState state;

std::int64_t NowNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void SetAlarm(long microseconds) {
  itimerval alarm{};
  alarm.it_value.tv_sec = microseconds / 1'000'000;
  alarm.it_value.tv_usec = microseconds % 1'000'000;
  ::setitimer(ITIMER_REAL, &alarm, nullptr);
}

// Whether the interrupted code waits in the kernel: it was stopped at a system call instruction
// (just after it, or on it where the kernel will restart the call). Anywhere else it may be half
// way through the C library's own bookkeeping (the allocator's, say), which a jump out of it
// would leave broken.
bool WaitsInTheKernel(const void* context) {
#if defined(__x86_64__) || defined(__aarch64__)
  const auto* interrupted = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  constexpr std::uint8_t kSystemCall[] = {0x0F, 0x05};  // syscall
  const auto at = static_cast<std::uintptr_t>(interrupted->uc_mcontext.gregs[REG_RIP]);
#else
  constexpr std::uint8_t kSystemCall[] = {0x01, 0x00, 0x00, 0xD4};  // svc #0
  const auto at = static_cast<std::uintptr_t>(interrupted->uc_mcontext.pc);
#endif
  constexpr std::uintptr_t kPage = 4096;
  constexpr std::uintptr_t kSize = sizeof kSystemCall;
  // The instruction's own page is mapped; the one before it may not be.
  const bool just_after = at % kPage >= kSize &&
                          std::memcmp(reinterpret_cast<const void*>(at - kSize), kSystemCall,
                                      kSize) == 0;
  const bool on_it = at % kPage <= kPage - kSize &&
                     std::memcmp(reinterpret_cast<const void*>(at), kSystemCall, kSize) == 0;
  return just_after || on_it;
#else
  // Where the instruction is not known, a call is never cut off (the break key still ends it).
  static_cast<void>(context);
  return false;
#endif
}

extern "C" void OnDeadline(int, siginfo_t*, void* context) {
  const int saved_errno = errno;
  if (state.phase == kFinishing) {
    errno = saved_errno;
    return;
  }
  // An alarm before the deadline (a timer never ends early) is someone else's: it does what it
  // did before the call, once this handler has returned.
  if (state.phase != kCalling || NowNanoseconds() < state.deadline_ns) {
    ::sigaction(SIGALRM, &state.previous_alarm, nullptr);
    ::raise(SIGALRM);
    errno = saved_errno;
    return;
  }
  if (!WaitsInTheKernel(context)) {
    SetAlarm(kLookAgainMicroseconds);
    errno = saved_errno;
    return;
  }
  siglongjmp(state.back, static_cast<int>(ForeignCall::Outcome::kLate));
}

// The deadline and the break key around one call, given up on every way out of it: its end, the
// jump back and an exception that passes through.
class CallWatch {
 public:
  explicit CallWatch(std::chrono::milliseconds limit)
      : limit_ns_(std::chrono::nanoseconds(limit).count()) {
    EnterForeignCall();
    struct sigaction deadline {};
    deadline.sa_sigaction = OnDeadline;
    deadline.sa_flags = SA_SIGINFO;  // no restart: a wait that it cuts short is not begun again
    sigemptyset(&deadline.sa_mask);
    ::sigaction(SIGALRM, &deadline, &state.previous_alarm);
    NoteForeignCallStarted();
  }
  ~CallWatch() { Finish(); }
  CallWatch(const CallWatch&) = delete;
  CallWatch& operator=(const CallWatch&) = delete;

  void Start() {
    state.deadline_ns = NowNanoseconds() + limit_ns_;
    state.phase = kCalling;
    SetAlarm(static_cast<long>(std::max<std::int64_t>(1, limit_ns_ / 1000)));
  }
  void Finish() {
    if (finished_) return;
    finished_ = true;
    state.phase = kFinishing;
    SetAlarm(0);
    ::sigaction(SIGALRM, &state.previous_alarm, nullptr);
    state.phase = kOutside;
    NoteForeignCallEnded();
    LeaveForeignCall();
  }

 private:
  std::int64_t limit_ns_;
  bool finished_ = false;
};

}  // namespace

bool ForeignCall::Running() { return state.phase == kCalling; }

ForeignCall::Outcome ForeignCall::Run(const std::function<void()>& call,
                                      std::chrono::milliseconds limit) {
  if (!usable_) return Outcome::kLate;
  if (state.phase == kCalling) {
    call();
    return Outcome::kDone;
  }
  CallWatch watch(limit);
  QuietStandardError quiet;
  const int jumped = sigsetjmp(state.back, 1);
  if (jumped == 0) {
    watch.Start();
    call();
  }
  watch.Finish();
  const Outcome outcome = jumped == 0 ? Outcome::kDone : static_cast<Outcome>(jumped);
  if (outcome != Outcome::kDone) {
    usable_ = false;
    NoteForeignCodeLeftBehind();
  }
  return outcome;
}

void ForeignCall::GiveUpFromInside() {
  siglongjmp(state.back, static_cast<int>(Outcome::kGaveUp));
}

}  // namespace grating
