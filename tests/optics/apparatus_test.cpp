#include "optics/apparatus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "optics/real6.h"
#include "real6_test_support.h"

namespace grating {
namespace {

using test::Bytes;
using test::SignExponentOf;
using test::SignificandOf;

__extension__ typedef unsigned __int128 Uint128;

// Read before any test runs: FocalLength is constant-initialised, so this sees its start value.
const Real6 kFocalLengthAtStart = FocalLength;

Real6 Stored(long double value) {
  const auto narrowed = Narrow(test::FromHardware(value));
  EXPECT_TRUE(narrowed.has_value());
  return narrowed.value_or(Real6{});
}

// The Real6 nearest to n * 10^-9 exactly: M = n * 2^k / 10^9 rounded, 2^39 <= M < 2^40.
Bytes NearestToNanometres(unsigned nanometres) {
  const Uint128 billion = 1'000'000'000;
  int k = 0;
  while ((Uint128{nanometres} << k) / billion < (Uint128{1} << 39)) ++k;
  const Uint128 scaled = Uint128{nanometres} << k;
  Uint128 m = scaled / billion;
  const Uint128 remainder = scaled % billion;
  if (2 * remainder >= billion) ++m;
  if (m == (Uint128{1} << 40)) {
    m /= 2;
    --k;
  }
  std::uint64_t fraction = static_cast<std::uint64_t>(m) - (std::uint64_t{1} << 39);
  Bytes bytes{};
  bytes[0] = static_cast<std::uint8_t>(-k + 39 + 129);
  for (int i = 1; i <= 5; ++i, fraction >>= 8) bytes[i] = static_cast<std::uint8_t>(fraction);
  return bytes;
}

class ApparatusTest : public testing::Test {
 protected:
  void TearDown() override { FocalLength = Real6{}; }
};

TEST_F(ApparatusTest, GratingPeriodHasItsBits) {
  EXPECT_EQ(SignificandOf(GratingPeriod), 0xA7C5AC471B478423u);
  EXPECT_EQ(SignExponentOf(GratingPeriod), 0x3FED);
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

std::string Decimal20(Extended value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.19Le", test::ToHardware(value));
  return text;
}

TEST_F(ApparatusTest, WorkedExampleHasEveryIntermediateExactly) {
  FocalLength = Stored(0.3L);
  ASSERT_EQ(FocalLength.bytes, (Bytes{0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19}));
  const auto steps = TraceMaximumPosition(SpectralLines[4].Lambda1, 1);
  ASSERT_TRUE(steps.has_value());

  struct Case {
    const char* name;
    Extended actual;
    long double expected;
    const char* decimal;
  };
  const Case kSteps[] = {
      {"p", steps->p, 0x9290D5948B000000p-84L, "5.4599999999970644238e-07"},
      {"s", steps->s, 0xDFA43FE5C898E000p-67L, "1.0919999999994128848e-01"},
      {"s narrowed", Widen(steps->s_narrowed), 0xDFA43FE5C9000000p-67L,
       "1.0919999999998708518e-01"},
      {"a", steps->a, 0x862F5989DF5974E6p-68L, "3.2760000000015988916e-02"},
      {"b", steps->b, 0xC35F90B4428A6F2Fp-70L, "1.1924639999997179402e-02"},
      {"c", steps->c, 0xFCF281BD2EF5D643p-64L, "9.8807536000000282058e-01"},
      {"q", steps->q, 0xFE7814DE8B669CA2p-64L, "9.9401979859558271303e-01"},
      {"r", steps->r, 0x86FE037E064425C6p-68L, "3.2957090036135593969e-02"},
      {"result", Widen(steps->result), 0x86FE037E06000000p-68L, "3.2957090036120462173e-02"},
  };
  for (const auto& c : kSteps) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SignificandOf(c.actual), SignificandOf(c.expected));
    EXPECT_EQ(SignExponentOf(c.actual), SignExponentOf(c.expected));
    EXPECT_EQ(Decimal20(c.actual), c.decimal);
  }
  const auto result = MaximumPosition(SpectralLines[4].Lambda1, 1);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->bytes, (Bytes{0x7C, 0x06, 0x7E, 0x03, 0xFE, 0x06}));
  EXPECT_EQ(result->bytes, steps->result.bytes);
}

TEST_F(ApparatusTest, PositionsOverTheAcceptedFocalLengthsStayInTheirRange) {
  const Real6 kSmallestLength = Stored(0.25L);
  const Real6 kLargestLength = Stored(0.35L);
  const Bytes kSmallestResult{0x7B, 0x56, 0x95, 0x6F, 0x05, 0x26};  // 404 nm, order 1, L 0.25
  const Bytes kLargestResult{0x7E, 0xE9, 0xED, 0x15, 0x2A, 0x20};   // 680 nm, order 3, L 0.35

  FocalLength = kSmallestLength;
  const auto smallest = MaximumPosition(SpectralLines[1].Lambda1, 1);
  FocalLength = kLargestLength;
  const auto largest = MaximumPosition(SpectralLines[6].Lambda2, 3);
  ASSERT_TRUE(smallest && largest);
  EXPECT_EQ(smallest->bytes, kSmallestResult);
  EXPECT_EQ(largest->bytes, kLargestResult);
  EXPECT_NEAR(test::ToHardware(Widen(*smallest)), 0.0202662639L, 5e-11L);
  EXPECT_NEAR(test::ToHardware(Widen(*largest)), 0.1564105441L, 5e-11L);

  long double lowest_s = 1, highest_s = 0, lowest_c = 1, highest_c = 0;
  for (int step = 0; step <= 1000; ++step) {
    FocalLength = step == 1000 ? kLargestLength : Stored(0.25L + step * 0.0001L);
    for (std::size_t filter = 1; filter <= 6; ++filter) {
      for (const Real6 lambda : {SpectralLines[filter].Lambda1, SpectralLines[filter].Lambda2}) {
        for (std::size_t order = 1; order <= Orders.size(); ++order) {
          const auto steps = TraceMaximumPosition(lambda, Orders[order]);
          ASSERT_TRUE(steps.has_value());
          const long double s = test::ToHardware(Widen(steps->s_narrowed));
          lowest_s = std::fmin(lowest_s, s);
          highest_s = std::fmax(highest_s, s);
          lowest_c = std::fmin(lowest_c, test::ToHardware(steps->c));
          highest_c = std::fmax(highest_c, test::ToHardware(steps->c));
          const long double position = test::ToHardware(Widen(steps->result));
          ASSERT_GE(position, test::ToHardware(Widen(*smallest)));
          ASSERT_LE(position, test::ToHardware(Widen(*largest)));
        }
      }
    }
  }
  EXPECT_NEAR(lowest_s, 0.0808L, 1e-12L);
  EXPECT_NEAR(highest_s, 0.408L, 1e-12L);
  EXPECT_GT(lowest_c, 0.83L);
  EXPECT_LT(highest_c, 0.994L);
}

TEST_F(ApparatusTest, MaximaThatDoNotExistOrCannotBeHeldAreRefused) {
  struct Case {
    const char* name;
    long double wavelength;
    std::uint16_t order;
    long double focal_length;
    std::optional<Bytes> expected;
  };
  const long double kPeriod = test::ToHardware(GratingPeriod);
  const Case kCases[] = {
      {"m * lambda = d: the sine narrows to 1", kPeriod, 1, 0.3L, std::nullopt},
      {"the same with L = 0 (0 / 0)", kPeriod, 1, 0, std::nullopt},
      {"second order at d / 2", kPeriod / 2, 2, 0.3L, std::nullopt},
      {"m * lambda > d", 1e-5L, 1, 0.3L, std::nullopt},
      {"valid again after a refusal", test::ToHardware(Widen(SpectralLines[4].Lambda1)), 1, 0.3L,
       Bytes{0x7C, 0x06, 0x7E, 0x03, 0xFE, 0x06}},
      {"the sine is beyond a Real6", 1e38L, 65535, 0.3L, std::nullopt},
      {"the distance is beyond a Real6", 4.5e-6L, 1, 1.6e38L, std::nullopt},
      {"order 0 is the centre", 546e-9L, 0, 0.3L, Bytes{}},
      {"no lens", 546e-9L, 1, 0, Bytes{}},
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
