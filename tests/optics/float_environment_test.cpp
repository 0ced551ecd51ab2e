/*
 * Checks that SetExerciseFloatingPointEnvironment puts both the x87 unit and SSE into the expected
 * state, and that Checked turns a faulty computation into an empty optional. The first test spoils
 * the control state beforehand, so settings that merely happened to be right cannot pass. The
 * other two set the environment first, then hand small lambdas to Checked and compare what it
 * returns. The fixture saves and restores the whole environment, control settings and sticky flags
 * alike, so nothing leaks into the next test.
 */
#include "optics/float_environment.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace grating {
namespace {

class FloatEnvironmentTest : public testing::Test {
 protected:
  void SetUp() override { std::fegetenv(&saved_); }
  void TearDown() override { std::fesetenv(&saved_); }

 private:
  std::fenv_t saved_{};
};

void LoadX87ControlWord(std::uint16_t control_word) {
  __asm__ __volatile__("fldcw %0" : : "m"(control_word) : "memory");
}

TEST_F(FloatEnvironmentTest, SetsNearestAnd64BitSignificandWithEveryExceptionMasked) {
  LoadX87ControlWord(0x0E72);  // rounding toward zero, 53 bits, some exceptions unmasked
  // The fldcw above leaves MXCSR alone, so this call is what spoils the SSE rounding; it also
  // replaces the x87 rounding field just loaded.
  std::fesetround(FE_UPWARD);
  SetExerciseFloatingPointEnvironment();

  const FloatingPointControl control = CurrentFloatingPointControl();
  EXPECT_EQ(control.x87_control_word & 0x0F3F, 0x033F);
  EXPECT_EQ(control.mxcsr & 0xFFC0, 0x1F80u);  // status flags in bits 0..5 not compared
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);

  // The arithmetic itself: a 64-bit significand, and a tie going to even.
  volatile HardwareExtended one = 1;
  // The volatile operands keep the sums at run time, under the settings being tested. Just above 1
  // the step is 2^-63, so adding 2^-64 is a tie: from 1 it falls back to the even 1, from the odd
  // 1 + 2^-63 it rises to 1 + 2^-62.
  volatile HardwareExtended lowest_bit = 0x1p-63L;
  volatile HardwareExtended half_lowest_bit = 0x1p-64L;
  EXPECT_EQ(one + lowest_bit, 0x1.0000000000000002p0L);
  EXPECT_EQ(one + half_lowest_bit, 1.0L);
  EXPECT_EQ(one + lowest_bit + half_lowest_bit, 0x1.0000000000000004p0L);
  volatile double one_double = 1;
  volatile double tiny_double = 0x1p-53;
  EXPECT_EQ(one_double + tiny_double, 1.0);  // SSE: nearest, ties to even
}

TEST_F(FloatEnvironmentTest, CheckedRefusesFaultsAndKeepsUnderflowAndInexact) {
  SetExerciseFloatingPointEnvironment();
  constexpr HardwareExtended kLargest = std::numeric_limits<HardwareExtended>::max();
  constexpr HardwareExtended kInfinity = std::numeric_limits<HardwareExtended>::infinity();
  constexpr HardwareExtended kDenormal = std::numeric_limits<HardwareExtended>::denorm_min();
  const auto divide = [](HardwareExtended x, HardwareExtended y) { return x / y; };
  const auto multiply = [](HardwareExtended x, HardwareExtended y) { return x * y; };
  const auto add = [](HardwareExtended x, HardwareExtended y) { return x + y; };
  const auto root = [](HardwareExtended x, HardwareExtended) { return std::sqrt(x); };
  // With x = 1 and y = 0 this is 1 / infinity = 0, a finite result, so only the sticky flag still
  // shows the fault.
  const auto fault_then_recover = [](HardwareExtended x, HardwareExtended y) { return 1 / (x / y); };
  struct Case {
    const char* name;
    HardwareExtended (*compute)(HardwareExtended, HardwareExtended);
    HardwareExtended x, y;
    std::optional<HardwareExtended> expected;
  };
  const Case kCases[] = {
      {"division by zero", divide, 1, 0, std::nullopt},
      {"zero by zero", divide, 0, 0, std::nullopt},
      {"square root of a negative", root, -1, 0, std::nullopt},
      {"overflow", multiply, kLargest, 2, std::nullopt},
      {"an infinity given in", add, kInfinity, 1, std::nullopt},
      {"a NaN given in", add, std::numeric_limits<HardwareExtended>::quiet_NaN(), 1, std::nullopt},
      {"a fault hidden by a later step", fault_then_recover, 1, 0, std::nullopt},
      {"underflow to zero", multiply, kDenormal, 0.25L, 0.0L},
      {"underflow to a denormal", multiply, 0x1p-16000L, 0x1p-400L, 0x1p-16400L},
      {"inexact", divide, 1, 3, 1.0L / 3},
      {"exact", add, 2, 3, 5.0L},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto result = Checked(c.compute, c.x, c.y);
    ASSERT_EQ(result.has_value(), c.expected.has_value());
    if (result) {
      EXPECT_EQ(*result, *c.expected);
    }
  }
}

TEST_F(FloatEnvironmentTest, CheckedIgnoresFlagsRaisedBeforeIt) {
  SetExerciseFloatingPointEnvironment();
  // The call below is exact and raises nothing itself, so an empty result could come only from
  // these stale flags.
  std::feraiseexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID);
  const auto result = Checked([](HardwareExtended x) { return x * 2; }, 1.5L);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, 3.0L);
}

}  // namespace
}  // namespace grating
