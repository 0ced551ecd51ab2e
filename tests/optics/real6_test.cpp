#include "optics/real6.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "real6_test_support.h"

namespace grating {
namespace {

using test::Bytes;
using test::ExtendedFromBits;
using test::SignExponentOf;
using test::SignificandOf;

struct NarrowCase {
  const char* name;
  long double value;
  std::optional<Bytes> expected;  // empty: cannot be held
};

constexpr long double kInfinity = std::numeric_limits<long double>::infinity();

const NarrowCase kNarrowCases[] = {
    {"0.3", 0.3L, Bytes{0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19}},
    {"one", 1.0L, Bytes{0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"minus one", -1.0L, Bytes{0x81, 0x00, 0x00, 0x00, 0x00, 0x80}},
    {"1 + 2^-40, a tie, goes away from zero", 0x1.0000000001p0L,
     Bytes{0x81, 0x01, 0x00, 0x00, 0x00, 0x00}},
    {"-(1 + 2^-40) goes away from zero", -0x1.0000000001p0L,
     Bytes{0x81, 0x01, 0x00, 0x00, 0x00, 0x80}},
    {"1 + 2^-41 rounds down", 0x1.00000000008p0L, Bytes{0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"just below the tie above 1", 0x1.0000000000fffffep0L,
     Bytes{0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"1 + 2^-39, exact", 0x1.0000000002p0L, Bytes{0x81, 0x01, 0x00, 0x00, 0x00, 0x00}},
    {"carry out of 40 bits raises the exponent", 0x1.ffffffffffp0L,
     Bytes{0x82, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"largest fraction, exact", 0x1.fffffffffep0L, Bytes{0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
    {"+0", 0.0L, Bytes{}},
    {"-0 gives +0", -0.0L, Bytes{}},
    {"2^-128, the smallest", 0x1p-128L, Bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"-2^-128", -0x1p-128L, Bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0x80}},
    {"just below 2^-128 is zero, not rounded up", 0x1.fffffffffffffffep-129L, Bytes{}},
    {"-(just below 2^-128) is +0", -0x1.fffffffffffffffep-129L, Bytes{}},
    {"2^-129", 0x1p-129L, Bytes{}},
    {"the smallest normal extended", std::numeric_limits<long double>::min(), Bytes{}},
    {"a denormal", -std::numeric_limits<long double>::denorm_min(), Bytes{}},
    {"largest Real6", 0x1.fffffffffep126L, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
    {"-largest Real6", -0x1.fffffffffep126L, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"just below the tie under 2^127", 0x1.fffffffffefffffep126L,
     Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
    {"a tie rounding up into 2^127", 0x1.ffffffffffp126L, std::nullopt},
    {"-(a tie rounding up into 2^127)", -0x1.ffffffffffp126L, std::nullopt},
    {"2^127", 0x1p127L, std::nullopt},
    {"largest extended", std::numeric_limits<long double>::max(), std::nullopt},
    {"infinity", kInfinity, std::nullopt},
    {"-infinity", -kInfinity, std::nullopt},
    {"quiet NaN", std::numeric_limits<long double>::quiet_NaN(), std::nullopt},
    {"signalling NaN", std::numeric_limits<long double>::signaling_NaN(), std::nullopt},
    {"an unnormal (exponent without the integer bit)", ExtendedFromBits(0x4000'0000'0000'0000, 0x3FFF),
     std::nullopt},
};

TEST(Narrow, RoundsToFortyBitsTiesAwayFromZero) {
  for (const auto& c : kNarrowCases) {
    SCOPED_TRACE(c.name);
    const auto narrowed = Narrow(test::FromHardware(c.value));
    ASSERT_EQ(narrowed.has_value(), c.expected.has_value());
    if (narrowed) {
      EXPECT_EQ(narrowed->bytes, *c.expected);
    }
  }
}

struct WidenCase {
  const char* name;
  Bytes bytes;
  long double expected;
};

const WidenCase kWidenCases[] = {
    {"0.3 as stored", {0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19}, 0x1.3333333334p-2L},
    {"zero exponent with other bits set is +0", {0x00, 0xFF, 0x12, 0x34, 0x56, 0xFF}, 0.0L},
    {"smallest", {0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, 0x1p-128L},
    {"largest, negative", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -0x1.fffffffffep126L},
    {"lowest fraction bit", {0x81, 0x01, 0x00, 0x00, 0x00, 0x00}, 0x1.0000000002p0L},
    {"highest fraction bit", {0x81, 0x00, 0x00, 0x00, 0x00, 0x40}, 1.5L},
};

TEST(Widen, IsExact) {
  for (const auto& c : kWidenCases) {
    SCOPED_TRACE(c.name);
    const Extended widened = Widen(Real6{c.bytes});
    EXPECT_EQ(SignificandOf(widened), SignificandOf(c.expected));
    EXPECT_EQ(SignExponentOf(widened), SignExponentOf(c.expected));
  }
}

}  // namespace
}  // namespace grating
