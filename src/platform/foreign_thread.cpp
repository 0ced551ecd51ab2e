#include "platform/foreign_thread.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "platform/console.h"
#include "platform/program_end.h"

namespace grating {
namespace {

using Clock = std::chrono::steady_clock;

thread_local ForeignThread* current_thread = nullptr;

// The signals that the program's thread takes: the foreign thread blocks them. The crash signals
// stay open, so that a crash inside foreign code still restores the terminal.
sigset_t ProgramSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGALRM, SIGUSR1, SIGUSR2,
                            SIGCHLD, SIGXCPU, SIGVTALRM, SIGPROF}) {
    sigaddset(&signals, signal_number);
  }
  return signals;
}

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

void Signal(int descriptor) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(descriptor, &one, sizeof one);
}

void Clear(int descriptor) {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = ::read(descriptor, &count, sizeof count);
}

}  // namespace

ForeignThread* ForeignThread::Current() { return current_thread; }

ForeignThread::~ForeignThread() {
  std::unique_lock lock(mutex_);
  if (thread_.joinable()) {
    if (state_ == State::kIdle && !OnThisThread()) {
      quit_ = true;
      work_.notify_one();
      lock.unlock();
      thread_.join();
      lock.lock();
    } else {
      thread_.detach();
    }
  }
  // A thread left to itself may still signal its end: its descriptor stays open.
  if (done_descriptor_ >= 0 && state_ == State::kIdle) ::close(done_descriptor_);
}

bool ForeignThread::Usable() const {
  std::lock_guard lock(mutex_);
  return state_ == State::kIdle || state_ == State::kBusy;
}

void ForeignThread::SetLateCleanup(std::function<void()> cleanup) {
  std::lock_guard lock(mutex_);
  late_cleanup_ = std::move(cleanup);
}

ForeignThread::Outcome ForeignThread::Run(std::function<void()> call,
                                          std::chrono::milliseconds limit) {
  if (OnThisThread()) {
    call();
    return Outcome::kDone;
  }
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::kGaveUp) return Outcome::kGaveUp;
    if (state_ == State::kBusy) return Outcome::kBusy;
    if (state_ != State::kIdle) return Outcome::kLate;
    if (!thread_.joinable()) {
      done_descriptor_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
      if (done_descriptor_ < 0) return Outcome::kLate;
      // The new thread starts with the program's signals blocked.
      const sigset_t blocked = ProgramSignals();
      sigset_t before;
      ::pthread_sigmask(SIG_BLOCK, &blocked, &before);
      thread_ = std::thread([this] { Serve(); });
      ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
      id_ = thread_.get_id();
    }
    call_ = std::move(call);
    has_call_ = true;
    state_ = State::kBusy;
    NoteForeignCodeStarted();
  }
  work_.notify_one();

  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const bool signalled =
        WaitWatchingTheBreakKey(done_descriptor_, std::max(left, std::chrono::milliseconds(0)));
    std::lock_guard lock(mutex_);
    if (signalled) Clear(done_descriptor_);
    if (state_ == State::kIdle) return Outcome::kDone;
    if (state_ == State::kGaveUp) return Outcome::kGaveUp;
    if (!signalled && Clock::now() >= deadline) {
      state_ = State::kLate;
      return Outcome::kLate;
    }
  }
}

void ForeignThread::GiveUpFromInside() {
  {
    std::lock_guard lock(mutex_);
    state_ = State::kGaveUp;
    Signal(done_descriptor_);
  }
  // The program's thread ends the program; this one waits for that, taking no signal.
  for (;;) ::pause();
}

void ForeignThread::Serve() {
  current_thread = this;
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return has_call_ || quit_; });
    if (!has_call_) return;
    std::function<void()> call = std::move(call_);
    has_call_ = false;
    lock.unlock();
    {
      QuietStandardError quiet;
      call();
    }
    lock.lock();
    if (state_ == State::kLate) {
      std::function<void()> cleanup = std::move(late_cleanup_);
      lock.unlock();
      if (cleanup) {
        QuietStandardError quiet;
        cleanup();
      }
      lock.lock();
      state_ = State::kStopped;
      NoteForeignCodeEnded();
      return;
    }
    state_ = State::kIdle;
    NoteForeignCodeEnded();
    Signal(done_descriptor_);
  }
}

}  // namespace grating
