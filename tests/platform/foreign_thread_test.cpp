#include "platform/foreign_thread.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/program_end.h"
#include "support/fake_console.h"
#include "platform_test_support.h"

namespace grating {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Outcome = ForeignThread::Outcome;

class ForeignThreadTest : public testing::Test {
 protected:
  void SetUp() override { UseFakeConsole(console_); }
  FakeConsole console_;
};

// A call runs on the thread, not the caller's, with the console's signals blocked there and the
// crash signals open; one made from inside a call runs at once.
TEST_F(ForeignThreadTest, CallsRunOnTheThreadWithTheProgramsSignalsBlocked) {
  ForeignThread thread;
  std::thread::id ran_on;
  sigset_t mask;
  Outcome inner = Outcome::kLate;
  EXPECT_EQ(thread.Run(
                [&] {
                  ran_on = std::this_thread::get_id();
                  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
                  inner = thread.Run([] {}, 0ms);
                },
                1s),
            Outcome::kDone);
  EXPECT_NE(ran_on, std::this_thread::get_id());
  for (int blocked : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH}) {
    EXPECT_TRUE(sigismember(&mask, blocked)) << blocked;
  }
  for (int open : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT}) EXPECT_FALSE(sigismember(&mask, open)) << open;
  EXPECT_EQ(inner, Outcome::kDone);
  EXPECT_EQ(thread.Run([] {}, 1s), Outcome::kDone) << "and takes the next call";
  EXPECT_TRUE(thread.Usable());
  EXPECT_FALSE(ForeignCodeRunning());
}

// A call past its deadline is left to itself: the wait ends at the deadline, nothing more is
// run, and when the call ends after all the thread runs the late clean-up and stops.
TEST_F(ForeignThreadTest, ALateCallIsLeftToItselfAndCleanedUpWhenItEnds) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto cleaned = std::make_shared<std::atomic<bool>>(false);
  {
    ForeignThread thread;
    thread.SetLateCleanup([cleaned] { cleaned->store(true); });
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(thread.Run(
                  [release] {
                    while (!release->load()) std::this_thread::sleep_for(1ms);
                  },
                  100ms),
              Outcome::kLate);
    EXPECT_GE(Clock::now() - start, 100ms);
    EXPECT_FALSE(thread.Usable());
    EXPECT_TRUE(ForeignCodeRunning()) << "the program would leave without static destructors";
    bool ran = false;
    EXPECT_EQ(thread.Run([&] { ran = true; }, 1s), Outcome::kLate);
    EXPECT_FALSE(ran);
  }  // destroyed while the call still runs: the thread is let go
  release->store(true);
  for (int i = 0; i < 1000 && ForeignCodeRunning(); ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(cleaned->load());
  EXPECT_FALSE(ForeignCodeRunning());
}

// A break key while a call is waited for ends the program at once, as at a key read.
TEST_F(ForeignThreadTest, ABreakKeyEndsTheWait) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  ForeignThread thread;
  console_.Press(kBreakKey);
  EXPECT_EQ(test::ExitCodeOf([&] {
              thread.Run([release] {
                while (!release->load()) std::this_thread::sleep_for(1ms);
              }, 10s);
            }),
            255);
  EXPECT_EQ(console_.screen().Row(0), "^C");
  EXPECT_EQ(thread.Run([] {}, 1s), Outcome::kBusy) << "the program is on its way out";
  release->store(true);
  for (int i = 0; i < 1000 && ForeignCodeRunning(); ++i) std::this_thread::sleep_for(1ms);
}

}  // namespace
}  // namespace grating
