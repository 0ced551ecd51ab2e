#include "platform/foreign_thread.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/console.h"
#include "platform/program_end.h"

namespace grating {
namespace {

using Clock = std::chrono::steady_clock;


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

struct ForeignThread::Shared {
  enum class State : std::uint8_t { kIdle, kBusy, kLate, kGaveUp, kStopped };

  std::mutex mutex;
  std::condition_variable work;
  std::thread::id id;
  int done_descriptor = -1;  // an eventfd, readable when a call has ended or gave up
  State state = State::kIdle;
  bool has_call = false;
  bool quit = false;
  std::function<void()> call;
  std::function<void()> late_cleanup;

  ~Shared() {
    if (done_descriptor >= 0) ::close(done_descriptor);
  }
};

using State = ForeignThread::Shared::State;

namespace {

// The shared state of the foreign thread that runs the calling code, if any.
thread_local std::shared_ptr<ForeignThread::Shared> current_shared;

void Serve(const std::shared_ptr<ForeignThread::Shared>& shared) {
  current_shared = shared;
  ForeignThread::Shared& s = *shared;
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.work.wait(lock, [&s] { return s.has_call || s.quit; });
    if (!s.has_call) return;
    std::function<void()> call = std::move(s.call);
    s.has_call = false;
    lock.unlock();
    {
      QuietStandardError quiet;
      call();
    }
    lock.lock();
    if (s.state == State::kLate) {
      std::function<void()> cleanup = std::move(s.late_cleanup);
      lock.unlock();
      if (cleanup) {
        QuietStandardError quiet;
        cleanup();
      }
      lock.lock();
      s.state = State::kStopped;
      NoteForeignCodeEnded();
      return;
    }
    s.state = State::kIdle;
    NoteForeignCodeEnded();
    Signal(s.done_descriptor);
  }
}

}  // namespace

ForeignThread::ForeignThread() : shared_(std::make_shared<Shared>()) {}

ForeignThread::~ForeignThread() {
  if (!thread_.joinable()) return;
  std::unique_lock lock(shared_->mutex);
  if (shared_->state == State::kIdle && !OnThisThread()) {
    shared_->quit = true;
    shared_->work.notify_one();
    lock.unlock();
    thread_.join();
  } else {
    thread_.detach();  // it keeps the shared state
  }
}

bool ForeignThread::OnThisThread() const { return std::this_thread::get_id() == shared_->id; }

bool ForeignThread::OnAForeignThread() { return current_shared != nullptr; }

bool ForeignThread::Usable() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->state == State::kIdle || shared_->state == State::kBusy;
}

void ForeignThread::SetLateCleanup(std::function<void()> cleanup) {
  std::lock_guard lock(shared_->mutex);
  shared_->late_cleanup = std::move(cleanup);
}

ForeignThread::Outcome ForeignThread::Run(std::function<void()> call,
                                          std::chrono::milliseconds limit) {
  if (OnThisThread()) {
    call();
    return Outcome::kDone;
  }
  Shared& s = *shared_;
  {
    std::lock_guard lock(s.mutex);
    if (s.state == State::kGaveUp) return Outcome::kGaveUp;
    if (s.state == State::kBusy) return Outcome::kBusy;
    if (s.state != State::kIdle) return Outcome::kLate;
    if (!thread_.joinable()) {
      s.done_descriptor = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
      if (s.done_descriptor < 0) return Outcome::kLate;
      // The new thread starts with the program's signals blocked.
      const sigset_t blocked = ProgramSignals();
      sigset_t before;
      ::pthread_sigmask(SIG_BLOCK, &blocked, &before);
      thread_ = std::thread(Serve, shared_);
      ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
      s.id = thread_.get_id();
    }
    s.call = std::move(call);
    s.has_call = true;
    s.state = State::kBusy;
    NoteForeignCodeStarted();
  }
  s.work.notify_one();

  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const bool signalled =
        WaitWatchingTheBreakKey(s.done_descriptor, std::max(left, std::chrono::milliseconds(0)));
    std::lock_guard lock(s.mutex);
    if (signalled) Clear(s.done_descriptor);
    if (s.state == State::kIdle) return Outcome::kDone;
    if (s.state == State::kGaveUp) return Outcome::kGaveUp;
    if (!signalled && Clock::now() >= deadline) {
      s.state = State::kLate;
      return Outcome::kLate;
    }
  }
}

void ForeignThread::GiveUpFromInside() {
  {
    Shared& s = *current_shared;
    std::lock_guard lock(s.mutex);
    s.state = State::kGaveUp;
    Signal(s.done_descriptor);
  }
  // The program's thread ends the program; this one waits for that, taking no signal.
  for (;;) ::pause();
}

}  // namespace grating
