// SPDX-License-Identifier: MIT
// The software Extended against the x87 unit, bit for bit and flag for flag: the edge classes of
// every operation one row each, every pair of a set of edge operands, and a few million generated
// pairs with a fixed seed.
#if defined(__x86_64__) || defined(__i386__)

#include <gtest/gtest.h>

#include <compare>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "optics/extended.h"
#include "x87_reference.h"

namespace grating {
namespace {

using x87::Op;
using x87::Outcome;
constexpr Op kOps[] = {Op::kAdd, Op::kSubtract, Op::kMultiply, Op::kDivide, Op::kSquareRoot};
constexpr const char* kOpNames[] = {"+", "-", "*", "/", "sqrt"};

std::string Hex(Extended x) {
  std::ostringstream text;
  text << std::hex << std::setfill('0') << std::setw(4) << x.sign_exponent << ':' << std::setw(16)
       << x.significand;
  return text.str();
}

std::string FlagText(ExtendedFlags f) {
  return std::string(f.invalid ? "I" : "-") + (f.division_by_zero ? "Z" : "-") +
         (f.overflow ? "O" : "-");
}

// Empty when both agree, else a line that shows the difference.
std::string Difference(Op op, Extended a, Extended b) {
  const Outcome soft = x87::Software(op, a, b);
  const Outcome hard = x87::Hardware(op, a, b);
  if (soft.value == hard.value && x87::SameFlags(soft.flags, hard.flags)) return {};
  return Hex(a) + " " + kOpNames[static_cast<int>(op)] + " " + Hex(b) + ": software " +
         Hex(soft.value) + " " + FlagText(soft.flags) + ", x87 " + Hex(hard.value) + " " +
         FlagText(hard.flags);
}

constexpr Extended X(std::uint16_t sign_exponent, std::uint64_t significand) {
  return ExtendedFromBits(sign_exponent, significand);
}
constexpr std::uint64_t kOne = std::uint64_t{1} << 63;
constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

TEST(ExtendedAgainstX87, EdgeClassesOfEveryOperation) {
  struct Case {
    Op op;
    Extended a, b;
  };
  const Case kCases[] = {
      {Op::kAdd, X(0x0000, 0), X(0x8000, 0)},                      // +0 + -0 is +0
      {Op::kSubtract, X(0x8000, 0), X(0x0000, 0)},                 // -0 - +0 is -0
      {Op::kSubtract, X(0x3FFF, kOne), X(0x3FFF, kOne)},           // exact cancellation is +0
      {Op::kAdd, X(0x0000, 1), X(0x0000, 1)},                      // subnormals add exactly
      {Op::kSubtract, X(0x0001, kOne), X(0x0000, 1)},              // smallest normal to subnormal
      {Op::kAdd, X(0x0000, kAllOnes >> 1), X(0x0000, 1)},          // subnormal to smallest normal
      {Op::kMultiply, X(0x0000, 3), X(0x3FFE, kOne)},              // 1.5 units: a tie, to even
      {Op::kMultiply, X(0x0000, 1), X(0x3FFE, kOne)},              // half the smallest: to zero
      {Op::kMultiply, X(0x0000, 1), X(0x3FFE, kOne | kOne >> 1)},  // 0.75 units: up to one
      {Op::kDivide, X(0x0000, 1), X(0x4000, kOne | kOne >> 1)},    // a third of a unit: zero
      {Op::kMultiply, X(0x0001, kOne), X(0x3FFE, kAllOnes)},       // just below the smallest normal
      {Op::kMultiply, X(0x0001, kAllOnes), X(0x3FFE, kAllOnes)},   // rounds up to the smallest normal
      {Op::kMultiply, X(0x0010, kOne), X(0x0010, kOne)},           // far below: zero, no fault
      {Op::kAdd, X(0x3FFF, kOne), X(0x3FBF, kOne)},                // 1 + 2^-64: a tie, stays 1
      {Op::kAdd, X(0x3FFF, kOne | 1), X(0x3FBF, kOne)},            // a tie to the even upper side
      {Op::kAdd, X(0x3FFF, kOne), X(0x3FFE, kAllOnes)},            // 2 - 2^-64 rounds to 2
      {Op::kSubtract, X(0x4000, kOne), X(0x3FBE, kOne)},           // 2 - 2^-65 rounds to 2
      {Op::kSubtract, X(0x4000, kOne), X(0x3FBF, kOne | 1)},       // just below the half: down
      {Op::kMultiply, X(0x3FFF, kAllOnes), X(0x3FFF, kAllOnes)},   // (2 - u)^2 just below 4
      {Op::kDivide, X(0x3FFF, kOne), X(0x4000, kOne | kOne >> 1)}, // 1/3, inexact
      {Op::kSquareRoot, X(0x4000, kOne), X(0, 0)},                 // sqrt 2, inexact
      {Op::kSquareRoot, X(0x3FFF, kAllOnes), X(0, 0)},             // sqrt just below 2: below 2
      {Op::kSquareRoot, X(0x0000, 1), X(0, 0)},                    // sqrt of the smallest subnormal
      {Op::kSquareRoot, X(0x8000, 0), X(0, 0)},                    // sqrt(-0) is -0
      {Op::kSquareRoot, X(0xBFFF, kOne), X(0, 0)},                 // sqrt(-1): invalid
      {Op::kAdd, X(0x7FFE, kAllOnes), X(0x7FBE, kOne)},            // largest + half a unit: overflow
      {Op::kAdd, X(0x7FFE, kAllOnes), X(0x7FBD, kAllOnes)},        // largest + less: stays
      {Op::kMultiply, X(0x7FFE, kAllOnes), X(0x3FFF, kOne | 1)},   // largest * (1 + u): overflow
      {Op::kMultiply, X(0x5FFF, kOne), X(0x5FFF, kOne)},           // 2^16384: overflow
      {Op::kDivide, X(0x7FFE, kOne), X(0x3FFE, kOne)},             // 2^16383 / 0.5: overflow
      {Op::kDivide, X(0x3FFF, kOne), X(0x0000, 0)},                // 1 / 0: division by zero
      {Op::kDivide, X(0x0000, 0), X(0x0000, 0)},                   // 0 / 0: invalid
      {Op::kDivide, X(0x7FFF, kOne), X(0x0000, 0)},                // inf / 0: no fault
      {Op::kSubtract, X(0x7FFF, kOne), X(0x7FFF, kOne)},           // inf - inf: invalid
      {Op::kMultiply, X(0x7FFF, kOne), X(0x8000, 0)},              // inf * -0: invalid
      {Op::kAdd, X(0x7FFF, 0xC000'0000'0000'0001), X(0x3FFF, kOne)},   // a quiet NaN passes
      {Op::kAdd, X(0x7FFF, 0x8000'0000'0000'0001), X(0x3FFF, kOne)},   // a signaling NaN: invalid
      {Op::kMultiply, X(0xFFFF, 0xC000'0000'0000'0002), X(0x7FFF, 0xC000'0000'0000'0001)},  // larger NaN
      {Op::kMultiply, X(0x7FFF, 0xC000'0000'0000'0002), X(0xFFFF, 0xC000'0000'0000'0002)},  // equal NaNs
      {Op::kAdd, X(0x3FFF, 0x4000'0000'0000'0000), X(0x3FFF, kOne)},   // an unnormal: invalid
      {Op::kAdd, X(0x0000, kOne), X(0x0000, kOne)},                // pseudo-denormals are taken
  };
  for (const Case& c : kCases) {
    const std::string difference = Difference(c.op, c.a, c.b);
    EXPECT_EQ(difference, "");
  }
}

// Operands at the edges of every class, both signs.
std::vector<Extended> EdgeOperands() {
  const Extended kMagnitudes[] = {
      X(0x0000, 0),          X(0x0000, 1),
      X(0x0000, 2),          X(0x0000, kAllOnes >> 1),
      X(0x0001, kOne),       X(0x0001, kAllOnes),
      X(0x0002, kOne),       X(0x3FBF, kOne),
      X(0x3FFE, kAllOnes),   X(0x3FFF, kOne),
      X(0x3FFF, kOne | 1),   X(0x3FFF, kAllOnes),
      X(0x4000, kOne),       X(0x4000, kOne | kOne >> 1),
      X(0x4002, 0xA000'0000'0000'0000),  // 10
      X(0x3FFB, 0xCCCC'CCCC'CCCC'CCCD),  // 0.1
      X(0x3FED, 0xA7C5'AC47'1B47'8423),  // 5e-6
      X(0x5FFF, kOne),       X(0x7FFE, kOne),
      X(0x7FFE, kAllOnes),   X(0x7FFF, kOne),                      // the largest, infinity
      X(0x7FFF, 0xC000'0000'0000'0000), X(0x7FFF, 0xC000'0000'0000'0001),  // quiet NaNs
      X(0x7FFF, 0x8000'0000'0000'0001), X(0x7FFF, 0x4000'0000'0000'0000),  // signaling, pseudo-NaN
      X(0x0000, kOne | 5),   X(0x3FFF, 0x4000'0000'0000'0000),   // pseudo-denormal, unnormal
  };
  std::vector<Extended> operands;
  for (const Extended& m : kMagnitudes) {
    operands.push_back(m);
    operands.push_back(Negate(m));
  }
  return operands;
}

TEST(ExtendedAgainstX87, EveryPairOfEdgeOperands) {
  const std::vector<Extended> operands = EdgeOperands();
  int failures = 0;
  for (const Op op : kOps) {
    for (const Extended& a : operands) {
      for (const Extended& b : operands) {
        const std::string difference = Difference(op, a, b);
        if (!difference.empty() && ++failures <= 20) ADD_FAILURE() << difference;
        if (op == Op::kSquareRoot) break;
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

// Operands drawn to meet the hard cases often: exponents at the ends of the range and close to
// each other, significands with long runs of ones or zeros (ties and carries), now and then any
// 80 bits at all.
class OperandGenerator {
 public:
  explicit OperandGenerator(std::uint64_t seed) : random_(seed) {}

  std::uint64_t Bits() { return random_(); }

  std::uint64_t Significand() {
    switch (Bits() % 5) {
      case 0: return kOne | (kAllOnes >> (1 + Bits() % 63));           // 1.111...
      case 1: return kOne | (Bits() % 4) << (Bits() % 62);             // 1.000...1..
      case 2: return (kAllOnes << (Bits() % 64)) | kOne;               // ones then zeros
      default: return kOne | Bits();
    }
  }

  std::uint16_t Exponent() {
    switch (Bits() % 6) {
      case 0: return static_cast<std::uint16_t>(Bits() % 70);                      // subnormal end
      case 1: return static_cast<std::uint16_t>(0x7FFE - Bits() % 70);             // overflow end
      case 2: return static_cast<std::uint16_t>(0x3FFF - 40 + Bits() % 80);        // around 1
      case 3: return static_cast<std::uint16_t>(0x1FFF + Bits() % 0x4000);         // products edge
      default: return static_cast<std::uint16_t>(1 + Bits() % 0x7FFE);
    }
  }

  Extended Operand() {
    if (Bits() % 64 == 0) return X(static_cast<std::uint16_t>(Bits()), Bits());  // any bits
    const std::uint16_t sign = Bits() % 2 != 0 ? 0x8000 : 0;
    const std::uint16_t exponent = Exponent();
    std::uint64_t significand = Significand();
    if (exponent == 0) significand >>= 1 + Bits() % 63;  // a subnormal
    return X(static_cast<std::uint16_t>(sign | exponent), significand);
  }

  // A second operand near the first in exponent, for cancellations, ties and carries.
  Extended Near(Extended a) {
    const int exponent = (a.sign_exponent & 0x7FFF) + static_cast<int>(Bits() % 140) - 70;
    if (exponent < 1 || exponent > 0x7FFE) return Operand();
    const std::uint16_t sign = Bits() % 2 != 0 ? 0x8000 : 0;
    std::uint64_t significand = Bits() % 3 == 0 ? a.significand ^ (Bits() % 8) : Significand();
    return X(static_cast<std::uint16_t>(sign | exponent), significand | kOne);
  }

 private:
  std::mt19937_64 random_;
};

constexpr std::uint64_t kSeed = 20261224;
constexpr int kPairsPerOperation = 1'000'000;

TEST(ExtendedAgainstX87, GeneratedPairs) {
  std::cout << "seed " << kSeed << ", " << kPairsPerOperation << " pairs per operation\n";
  OperandGenerator generator(kSeed);
  int failures = 0;
  for (const Op op : kOps) {
    for (int i = 0; i < kPairsPerOperation; ++i) {
      const Extended a = generator.Operand();
      Extended b = generator.Bits() % 2 == 0 ? generator.Near(a) : generator.Operand();
      if (op == Op::kMultiply || op == Op::kDivide) {
        // Exponents that sum (or differ) to the ends of the range, where products overflow or
        // underflow.
        if (generator.Bits() % 2 == 0) {
          const int ea = a.sign_exponent & 0x7FFF;
          const int target = generator.Bits() % 2 == 0 ? 0x7FFE : 0;
          int eb = op == Op::kMultiply ? target - ea + 0x3FFF : ea - target + 0x3FFF;
          eb += static_cast<int>(generator.Bits() % 130) - 65;
          if (eb >= 1 && eb <= 0x7FFE) {
            b = X(static_cast<std::uint16_t>((b.sign_exponent & 0x8000) | eb),
                  generator.Significand());
          }
        }
      }
      const std::string difference = Difference(op, a, b);
      if (!difference.empty() && ++failures <= 20) ADD_FAILURE() << difference;
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(ExtendedAgainstX87, ComparisonsOrderAsTheUnit) {
  const auto hardware = [](Extended a, Extended b) {
    volatile long double x = x87::ToHardware(a);
    volatile long double y = x87::ToHardware(b);
    const long double xv = x;
    const long double yv = y;
    return xv <=> yv;
  };
  std::vector<Extended> operands = EdgeOperands();
  OperandGenerator generator(kSeed);
  for (int i = 0; i < 2000; ++i) operands.push_back(generator.Operand());
  int failures = 0;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    for (std::size_t j = 0; j < operands.size(); j += 1 + (i % 7)) {
      const Extended a = operands[i];
      const Extended b = operands[j];
      if (Compare(a, b) != hardware(a, b) && ++failures <= 20) {
        ADD_FAILURE() << Hex(a) << " <=> " << Hex(b);
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(ExtendedAgainstX87, WholeNumbersAsTheIntegerStore) {
  std::vector<Extended> values = EdgeOperands();
  // Halves, their neighbours and the 32-bit limits.
  for (const std::int64_t whole : {0LL, 1LL, 2LL, 417LL, 418LL, 2147483646LL, 2147483647LL,
                                   2147483648LL, 4294967296LL}) {
    for (const int twice : {0, 1}) {
      const Extended base = ExtendedFromInteger(whole * 2 + twice);
      ExtendedFlags ignored;
      const Extended half = Multiply(base, X(0x3FFE, kOne), ignored);
      for (const std::uint64_t nudge : {std::uint64_t{0}, std::uint64_t{1}}) {
        values.push_back(X(half.sign_exponent, half.significand + nudge));
        values.push_back(X(half.sign_exponent, half.significand - nudge));
        values.push_back(Negate(X(half.sign_exponent, half.significand - nudge)));
      }
    }
  }
  OperandGenerator generator(kSeed);
  for (int i = 0; i < 200000; ++i) {
    const auto exponent = static_cast<std::uint16_t>(0x3FFF - 70 + generator.Bits() % 110);
    values.push_back(X(static_cast<std::uint16_t>(exponent | (generator.Bits() % 2) << 15),
                       generator.Significand()));
  }
  int failures = 0;
  for (const Extended& v : values) {
    for (const auto rounding : {IntegerRounding::kNearestEven, IntegerRounding::kTowardZero}) {
      ExtendedFlags soft_flags;
      const std::int32_t soft = ExtendedToInteger(v, rounding, soft_flags);
      x87::LoadControlWord(rounding == IntegerRounding::kNearestEven ? x87::kControlWord
                                                                     : x87::kControlWordTowardZero);
      const long double x = x87::ToHardware(v);
      x87::Clear();
      const std::int32_t hard = x87::StoreInteger(x);
      const ExtendedFlags hard_flags = x87::Raised();
      x87::LoadControlWord(x87::kControlWord);
      if ((soft != hard || soft_flags.invalid != hard_flags.invalid) && ++failures <= 20) {
        ADD_FAILURE() << Hex(v) << (rounding == IntegerRounding::kNearestEven ? " nearest" : " trunc")
                      << ": software " << soft << " " << FlagText(soft_flags) << ", x87 " << hard
                      << " " << FlagText(hard_flags);
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(ExtendedAgainstX87, FromIntegerIsExact) {
  std::mt19937_64 random(kSeed);
  for (int i = 0; i < 100000; ++i) {
    const auto value = static_cast<std::int64_t>(random() >> (random() % 64));
    for (const std::int64_t v : {value, -value}) {
      ASSERT_EQ(ExtendedFromInteger(v), x87::FromHardware(static_cast<long double>(v))) << v;
    }
  }
  EXPECT_EQ(ExtendedFromInteger(INT64_MIN), x87::FromHardware(static_cast<long double>(INT64_MIN)));
}

}  // namespace
}  // namespace grating

#endif
