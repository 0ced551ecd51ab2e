// SPDX-License-Identifier: MIT
#include "optics/apparatus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "optics/extended_decimal.h"
#include "optics/real6.h"
#include "real6_test_support.h"
#include "support/program_state.h"

namespace grating {
namespace {

using test::Bytes;
using test::Decimal;
using test::Double;
using test::HexFloat;

// A 40-bit quotient times a billion needs about 70 bits, more than a 64-bit integer holds;
// __extension__ quiets pedantic warnings about the non-standard type.
__extension__ typedef unsigned __int128 Uint128;

// Read before any test runs: FocalLength is constant-initialised, so this sees its start value.
const Real6 kFocalLengthAtStart = FocalLength;

// Narrows a value that must fit a Real6. A refusal is recorded as a failure but does not stop the
// test, which goes on with zero: an ASSERT cannot be used in a function that returns a value.
Real6 Stored(Extended value) {
  const auto narrowed = Narrow(value);
  EXPECT_TRUE(narrowed.has_value());
  return narrowed.value_or(Real6{});
}

// The Real6 nearest to n * 10^-9 exactly: M = n * 2^k / 10^9 rounded, 2^39 <= M < 2^40.
Bytes NearestToNanometres(unsigned nanometres) {
  const Uint128 billion = 1'000'000'000;
  // Finds the smallest k that brings the quotient to 40 bits. The argument must not be zero, or no
  // k would do. For 404 the loop stops at k = 61.
  int k = 0;
  while ((Uint128{nanometres} << k) / billion < (Uint128{1} << 39)) ++k;
  const Uint128 scaled = Uint128{nanometres} << k;
  Uint128 m = scaled / billion;
  const Uint128 remainder = scaled % billion;
  if (2 * remainder >= billion) ++m;
  // Rounding up can carry to 2^40, one bit too many. Halving m and lowering k together leaves m /
  // 2^k unchanged.
  if (m == (Uint128{1} << 40)) {
    m /= 2;
    --k;
  }
  // The leading bit of M is 1 by construction and is not stored, so it comes off here. The 39 bits
  // left keep the top bit of the last byte clear, as for a positive number.
  std::uint64_t fraction = static_cast<std::uint64_t>(m) - (std::uint64_t{1} << 39);
  Bytes bytes{};
  // The leading bit weighs 2^(39 - k) and the exponent byte is biased by 129: for 404, -61 + 39 +
  // 129 = 107 = 0x6B.
  bytes[0] = static_cast<std::uint8_t>(-k + 39 + 129);
  for (int i = 1; i <= 5; ++i, fraction >>= 8) bytes[i] = static_cast<std::uint8_t>(fraction);
  return bytes;
}

// The tests set the global FocalLength, which the position functions read. TearDown runs even
// after a failed ASSERT, so that one test's state does not reach the next.
class ApparatusTest : public testing::Test {
 protected:
  void TearDown() override { ResetProgramState(); }
};

TEST_F(ApparatusTest, GratingPeriodHasItsBits) {
  // In numbers: 0x3FED - 0x3FFF = -18, and 1.31072 * 2^-18 = 5e-6, the period in metres.
  EXPECT_EQ(GratingPeriod.significand, 0xA7C5AC471B478423u);
  EXPECT_EQ(GratingPeriod.sign_exponent, 0x3FED);
}

TEST_F(ApparatusTest, FocalLengthIsZeroAtStart) { EXPECT_EQ(kFocalLengthAtStart, Real6{}); }

TEST_F(ApparatusTest, FiltersHoldTheNearestWavelengthsAndTheirColours) {
  struct Case {
    unsigned lambda1_nm;
    unsigned lambda2_nm;
    std::uint16_t colour;
  };
  constexpr Case kFilters[] = {
      {404, 423, 5}, {434, 434, 9}, {500, 500, 3}, {546, 555, 2}, {577, 580, 14}, {607, 680, 4},
  };
  for (std::size_t filter = 1; filter <= 6; ++filter) {
    SCOPED_TRACE(filter);
    const Case& c = kFilters[filter - 1];
    EXPECT_EQ(SpectralLines[filter].Lambda1.bytes, NearestToNanometres(c.lambda1_nm));
    EXPECT_EQ(SpectralLines[filter].Lambda2.bytes, NearestToNanometres(c.lambda2_nm));
    // Equality must be allowed, because the second and third filters have the same wavelength
    // twice.
    EXPECT_TRUE(
        LessOrEqual(Widen(SpectralLines[filter].Lambda1), Widen(SpectralLines[filter].Lambda2)));
    EXPECT_EQ(FilterColours[filter], c.colour);
  }
  // The independent computation itself, on the documented example.
  EXPECT_EQ(NearestToNanometres(404), (Bytes{0x6B, 0xEA, 0x52, 0x56, 0xE5, 0x58}));
  EXPECT_EQ(SpectralLines[1].Lambda1.bytes, (Bytes{0x6B, 0xEA, 0x52, 0x56, 0xE5, 0x58}));
  EXPECT_EQ(Orders[1], 1);
  EXPECT_EQ(Orders[2], 2);
  EXPECT_EQ(Orders[3], 3);
}

// 20 significant digits as d.ddddddddddddddddddde-xx.
std::string Decimal20(Extended value) {
  const ExtendedDecimal decimal = ExtendedToDecimal(value, 20);
  char exponent[8];
  // The width of three counts the sign, so -7 prints as e-07; the longest Extended exponent, such
  // as e-4932, still fits the buffer.
  std::snprintf(exponent, sizeof exponent, "e%+03d", decimal.exponent);
  return (IsNegative(value) ? "-" : "") + decimal.digits.substr(0, 1) + "." +
         decimal.digits.substr(1) + exponent;
}

TEST_F(ApparatusTest, WorkedExampleHasEveryIntermediateExactly) {
  FocalLength = Stored(Decimal("0.3"));
  ASSERT_EQ(FocalLength.bytes, (Bytes{0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19}));
  const auto steps = TraceMaximumPosition(SpectralLines[4].Lambda1, 1);
  ASSERT_TRUE(steps.has_value());

  struct Case {
    const char* name;
    Extended actual;
    Extended expected;
    const char* decimal;
  };
  // The chain is p = m * lambda, s = p / d = 0.1092, a = s * L = 0.03276, b = s * s, c = 1 - b, q
  // = sqrt(c), r = a / q. Later steps use the narrowed s: its low 24 bits, 0x98E000, are more than
  // half of 2^24, so 0xC8 rounds up to 0xC9.
  const Case kSteps[] = {
      {"p", steps->p, HexFloat("0x9290D5948B000000p-84"), "5.4599999999970644238e-07"},
      {"s", steps->s, HexFloat("0xDFA43FE5C898E000p-67"), "1.0919999999994128848e-01"},
      {"s narrowed", Widen(steps->s_narrowed), HexFloat("0xDFA43FE5C9000000p-67"),
       "1.0919999999998708518e-01"},
      {"a", steps->a, HexFloat("0x862F5989DF5974E6p-68"), "3.2760000000015988916e-02"},
      {"b", steps->b, HexFloat("0xC35F90B4428A6F2Fp-70"), "1.1924639999997179402e-02"},
      {"c", steps->c, HexFloat("0xFCF281BD2EF5D643p-64"), "9.8807536000000282058e-01"},
      {"q", steps->q, HexFloat("0xFE7814DE8B669CA2p-64"), "9.9401979859558271303e-01"},
      {"r", steps->r, HexFloat("0x86FE037E064425C6p-68"), "3.2957090036135593969e-02"},
      {"result", Widen(steps->result), HexFloat("0x86FE037E06000000p-68"),
       "3.2957090036120462173e-02"},
  };
  for (const auto& c : kSteps) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.actual.significand, c.expected.significand);
    EXPECT_EQ(c.actual.sign_exponent, c.expected.sign_exponent);
    EXPECT_EQ(Decimal20(c.actual), c.decimal);
  }
  const auto result = MaximumPosition(SpectralLines[4].Lambda1, 1);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->bytes, (Bytes{0x7C, 0x06, 0x7E, 0x03, 0xFE, 0x06}));
  EXPECT_EQ(result->bytes, steps->result.bytes);
}

TEST_F(ApparatusTest, PositionsOverTheAcceptedFocalLengthsStayInTheirRange) {
  const Real6 kSmallestLength = Stored(Decimal("0.25"));
  const Real6 kLargestLength = Stored(Decimal("0.35"));
  const Bytes kSmallestResult{0x7B, 0x56, 0x95, 0x6F, 0x05, 0x26};  // 404 nm, order 1, L 0.25
  const Bytes kLargestResult{0x7E, 0xE9, 0xED, 0x15, 0x2A, 0x20};   // 680 nm, order 3, L 0.35

  FocalLength = kSmallestLength;
  const auto smallest = MaximumPosition(SpectralLines[1].Lambda1, 1);
  FocalLength = kLargestLength;
  const auto largest = MaximumPosition(SpectralLines[6].Lambda2, 3);
  ASSERT_TRUE(smallest && largest);
  EXPECT_EQ(smallest->bytes, kSmallestResult);
  EXPECT_EQ(largest->bytes, kLargestResult);
  EXPECT_NEAR(Double(Widen(*smallest)), 0.0202662639, 5e-11);
  EXPECT_NEAR(Double(Widen(*largest)), 0.1564105441, 5e-11);

  Extended lowest_s = kExtendedOne, highest_s = kExtendedZero;
  Extended lowest_c = kExtendedOne, highest_c = kExtendedZero;
  const Extended kStep = Decimal("0.0001");
  for (int step = 0; step <= 1000; ++step) {
    ExtendedFlags flags;
    const Extended increase = Multiply(ExtendedFromInteger(step), kStep, flags);
    // The last step takes the stored 0.35 itself, because a rounded 0.25 + 1000 * 0.0001 could
    // land beside it and miss the upper bound.
    FocalLength = step == 1000 ? kLargestLength : Stored(Add(Decimal("0.25"), increase, flags));
    ASSERT_FALSE(flags.Any());
    for (std::size_t filter = 1; filter <= 6; ++filter) {
      for (const Real6 lambda : {SpectralLines[filter].Lambda1, SpectralLines[filter].Lambda2}) {
        for (std::size_t order = 1; order <= Orders.size(); ++order) {
          const auto steps = TraceMaximumPosition(lambda, Orders[order]);
          ASSERT_TRUE(steps.has_value());
          const Extended s = Widen(steps->s_narrowed);
          if (Less(s, lowest_s)) lowest_s = s;
          if (Greater(s, highest_s)) highest_s = s;
          if (Less(steps->c, lowest_c)) lowest_c = steps->c;
          if (Greater(steps->c, highest_c)) highest_c = steps->c;
          const Extended position = Widen(steps->result);
          ASSERT_TRUE(GreaterOrEqual(position, Widen(*smallest)));
          ASSERT_TRUE(LessOrEqual(position, Widen(*largest)));
        }
      }
    }
  }
  // The extremes are 404 nm / d = 0.0808 and 3 * 680 nm / d = 0.408. They leave 1 - s * s at about
  // 0.9935 and 0.8335, well above zero for the root.
  EXPECT_NEAR(Double(lowest_s), 0.0808, 1e-12);
  EXPECT_NEAR(Double(highest_s), 0.408, 1e-12);
  EXPECT_TRUE(Greater(lowest_c, Decimal("0.83")));
  EXPECT_TRUE(Less(highest_c, Decimal("0.994")));
}

TEST_F(ApparatusTest, MaximaThatDoNotExistOrCannotBeHeldAreRefused) {
  struct Case {
    const char* name;
    Extended wavelength;
    std::uint16_t order;
    Extended focal_length;
    std::optional<Bytes> expected;
  };
  const Extended kHalfPeriod =
      ExtendedFromBits(GratingPeriod.sign_exponent - 1, GratingPeriod.significand);
  // An s of 1 or more leaves nothing positive under the root. In the first row the narrowed
  // wavelength gives s about 3.9e-13 below 1, which rounds to 1 as a Real6. A Real6 ends near
  // 1.7e38: 1e38 * 65535 / 5e-6 is about 1.3e48, and s = 0.9 gives 0.9 / sqrt(0.19) = 2.06, times
  // 1.6e38. A zero order or length is a valid zero.
  const Case kCases[] = {
      {"m * lambda = d: the sine narrows to 1", GratingPeriod, 1, Decimal("0.3"), std::nullopt},
      {"the same with L = 0 (0 / 0)", GratingPeriod, 1, kExtendedZero, std::nullopt},
      {"second order at d / 2", kHalfPeriod, 2, Decimal("0.3"), std::nullopt},
      {"m * lambda > d", Decimal("1e-5"), 1, Decimal("0.3"), std::nullopt},
      {"valid again after a refusal", Widen(SpectralLines[4].Lambda1), 1, Decimal("0.3"),
       Bytes{0x7C, 0x06, 0x7E, 0x03, 0xFE, 0x06}},
      {"the sine is beyond a Real6", Decimal("1e38"), 65535, Decimal("0.3"), std::nullopt},
      {"the distance is beyond a Real6", Decimal("4.5e-6"), 1, Decimal("1.6e38"), std::nullopt},
      {"order 0 is the centre", Decimal("546e-9"), 0, Decimal("0.3"), Bytes{}},
      {"no lens", Decimal("546e-9"), 1, kExtendedZero, Bytes{}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FocalLength = Stored(c.focal_length);
    const auto result = MaximumPosition(Stored(c.wavelength), c.order);
    ASSERT_EQ(result.has_value(), c.expected.has_value());
    if (result) {
      EXPECT_EQ(result->bytes, *c.expected);
    }
  }
}

}  // namespace
}  // namespace grating
