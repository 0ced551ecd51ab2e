#include "platform/console/foreign_call.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>

#include "platform/posix/program_end.h"
#include "support/fake_console.h"
#include "platform_test_support.h"

namespace grating {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Outcome = ForeignCall::Outcome;

// A pipe that nothing is written into: reading it waits in the kernel for ever.
class SilentPipe {
 public:
  SilentPipe() { EXPECT_EQ(::pipe(ends_), 0); }
  ~SilentPipe() {
    ::close(ends_[0]);
    ::close(ends_[1]);
  }
  void WaitForEver() const {
    char byte = 0;
    for (;;) {
      if (::read(ends_[0], &byte, 1) != -1 || errno != EINTR) return;
    }
  }

 private:
  int ends_[2] = {-1, -1};
};

void (*AlarmHandler())(int) {
  struct sigaction action {};
  ::sigaction(SIGALRM, nullptr, &action);
  return action.sa_handler;
}

bool AlarmArmed() {
  itimerval left{};
  ::getitimer(ITIMER_REAL, &left);
  return left.it_value.tv_sec != 0 || left.it_value.tv_usec != 0;
}

class ForeignCallTest : public testing::Test {
 protected:
  void SetUp() override { UseFakeConsole(console_); }
  // Nothing of a call is left about once it has ended, however it ended.
  void ExpectNothingLeftOfTheCall() {
    EXPECT_FALSE(InForeignCall());
    EXPECT_FALSE(ForeignCall::Running());
    EXPECT_FALSE(AlarmArmed());
    EXPECT_EQ(AlarmHandler(), SIG_DFL);
    EXPECT_FALSE(console_.break_key_interrupts());
  }
  FakeConsole console_;
};

// A call runs at once on the program's own thread, with the break key interrupting by itself;
// one made from inside a call runs at once too.
TEST_F(ForeignCallTest, CallsRunOnTheProgramsThreadWithTheBreakKeyInterrupting) {
  ForeignCall calls;
  bool inside = false;
  bool interrupts = false;
  Outcome inner = Outcome::kLate;
  EXPECT_EQ(calls.Run(
                [&] {
                  inside = InForeignCall() && ForeignCall::Running();
                  interrupts = console_.break_key_interrupts();
                  inner = calls.Run([] {}, 0ms);
                },
                1s),
            Outcome::kDone);
  EXPECT_TRUE(inside);
  EXPECT_TRUE(interrupts);
  EXPECT_EQ(inner, Outcome::kDone);
  ExpectNothingLeftOfTheCall();
  EXPECT_EQ(calls.Run([] {}, 1s), Outcome::kDone) << "and takes the next call";
  EXPECT_TRUE(calls.Usable());
  EXPECT_EQ(console_.break_key_interrupt_count(), 2);
}

// A call that waits in the kernel past its deadline is left there: Run returns at the deadline,
// and nothing is handed to the foreign code after it.
TEST_F(ForeignCallTest, ACallWaitingPastItsDeadlineIsLeft) {
  SilentPipe pipe;
  ForeignCall calls;
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(calls.Run([&] { pipe.WaitForEver(); }, 100ms), Outcome::kLate);
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, 100ms);
  EXPECT_LT(waited, 2s);
  ExpectNothingLeftOfTheCall();
  EXPECT_FALSE(calls.Usable());
  EXPECT_TRUE(ForeignCodeLeftBehind()) << "the program would leave without static destructors";
  bool ran = false;
  EXPECT_EQ(calls.Run([&] { ran = true; }, 1s), Outcome::kLate);
  EXPECT_FALSE(ran);
}

// Counts `count` times, with no system call on the way (reading a clock can be one).
void Compute(std::uint64_t count) {
  volatile std::uint64_t counted = 0;
  while (counted < count) counted = counted + 1;
}

// How many counts of Compute take about `time` here.
std::uint64_t CountsFor(std::chrono::milliseconds time) {
  std::uint64_t count = 1000;
  for (;;) {
    const Clock::time_point start = Clock::now();
    Compute(count);
    const auto took = Clock::now() - start;
    if (took >= 10ms) {
      return static_cast<std::uint64_t>(static_cast<double>(count) *
                                        (time / std::chrono::duration<double>(took)));
    }
    count *= 2;
  }
}

// Foreign code that computes past its deadline is not cut off in the middle of it (it may be
// inside the allocator): it is left once it waits in the kernel.
TEST_F(ForeignCallTest, ACallThatComputesIsLeftOnlyWhenItWaits) {
  SilentPipe pipe;
  ForeignCall calls;
  const std::uint64_t counts = CountsFor(300ms);
  volatile bool computed = false;
  EXPECT_EQ(calls.Run(
                [&] {
                  Compute(counts);
                  computed = true;
                  pipe.WaitForEver();
                },
                50ms),
            Outcome::kLate);
  EXPECT_TRUE(computed);
  ExpectNothingLeftOfTheCall();
}

TEST_F(ForeignCallTest, ACallCanGiveUpFromInside) {
  ForeignCall calls;
  bool after = false;
  EXPECT_EQ(calls.Run(
                [&] {
                  ForeignCall::GiveUpFromInside();
                  after = true;
                },
                1s),
            Outcome::kGaveUp);
  EXPECT_FALSE(after);
  EXPECT_FALSE(calls.Usable());
  ExpectNothingLeftOfTheCall();
}

// A break key typed ahead ends the program before the call, as at a key read.
TEST_F(ForeignCallTest, ABreakKeyTypedAheadEndsTheProgramFirst) {
  ForeignCall calls;
  bool ran = false;
  console_.Press(kBreakKey);
  EXPECT_EQ(test::ExitCodeOf([&] { calls.Run([&] { ran = true; }, 1s); }), 255);
  EXPECT_FALSE(ran);
  EXPECT_EQ(console_.screen().Row(0), "^C");
  ExpectNothingLeftOfTheCall();
}

// An exception that passes through takes the deadline with it.
TEST_F(ForeignCallTest, AnExceptionThroughACallTakesItsDeadlineAlong) {
  ForeignCall calls;
  EXPECT_THROW(calls.Run([] { throw std::runtime_error("thrown"); }, 100ms),
               std::runtime_error);
  ExpectNothingLeftOfTheCall();
  EXPECT_TRUE(calls.Usable());
}

// Someone else's alarm during a call does what it did before: here the default, the end.
TEST(ForeignCallDeathTest, SomeoneElsesAlarmKeepsItsMeaning) {
  EXPECT_EXIT(
      {
        ForeignCall calls;
        calls.Run([] { ::raise(SIGALRM); }, 10s);
        std::exit(0);
      },
      testing::KilledBySignal(SIGALRM), "");
}

}  // namespace
}  // namespace grating
