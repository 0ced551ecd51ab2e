// SPDX-License-Identifier: MIT
#include "optics/real6.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>

#include "real6_test_support.h"

namespace grating {
namespace {

using test::Bytes;
using test::Decimal;
using test::HexFloat;

// One input of Narrow with the six bytes it must give. Byte 0 is the exponent biased by 129, bytes
// 1 to 5 hold 39 fraction bits from the lowest up, and the top bit of byte 5 is the sign. The
// leading 1 is not stored.
struct NarrowCase {
  const char* name;
  Extended value;
  std::optional<Bytes> expected;  // empty: cannot be held
};


const NarrowCase kNarrowCases[] = {
    {"0.3", Decimal("0.3"), Bytes{0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19}},
    {"one", Decimal("1.0"), Bytes{0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"minus one", Decimal("-1.0"), Bytes{0x81, 0x00, 0x00, 0x00, 0x00, 0x80}},
    {"1 + 2^-40, a tie, goes away from zero", HexFloat("0x1.0000000001p0"),
     Bytes{0x81, 0x01, 0x00, 0x00, 0x00, 0x00}},
    {"-(1 + 2^-40) goes away from zero", HexFloat("-0x1.0000000001p0"),
     Bytes{0x81, 0x01, 0x00, 0x00, 0x00, 0x80}},
    {"1 + 2^-41 rounds down", HexFloat("0x1.00000000008p0"),
     Bytes{0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"just below the tie above 1", HexFloat("0x1.0000000000fffffep0"),
     Bytes{0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"1 + 2^-39, exact", HexFloat("0x1.0000000002p0"), Bytes{0x81, 0x01, 0x00, 0x00, 0x00, 0x00}},
    {"carry out of 40 bits raises the exponent", HexFloat("0x1.ffffffffffp0"),
     Bytes{0x82, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"largest fraction, exact", HexFloat("0x1.fffffffffep0"),
     Bytes{0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
    {"+0", Decimal("0.0"), Bytes{}},
    {"-0 gives +0", Decimal("-0.0"), Bytes{}},
    {"2^-128, the smallest", HexFloat("0x1p-128"), Bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"-2^-128", HexFloat("-0x1p-128"), Bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0x80}},
    {"just below 2^-128 is zero, not rounded up", HexFloat("0x1.fffffffffffffffep-129"), Bytes{}},
    {"-(just below 2^-128) is +0", HexFloat("-0x1.fffffffffffffffep-129"), Bytes{}},
    {"2^-129", HexFloat("0x1p-129"), Bytes{}},
    {"the smallest normal extended", test::kSmallestNormal, Bytes{}},
    {"a denormal", Negate(test::kSmallestSubnormal), Bytes{}},
    {"largest Real6", HexFloat("0x1.fffffffffep126"), Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
    {"-largest Real6", HexFloat("-0x1.fffffffffep126"), Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"just below the tie under 2^127", HexFloat("0x1.fffffffffefffffep126"),
     Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
    {"a tie rounding up into 2^127", HexFloat("0x1.ffffffffffp126"), std::nullopt},
    {"-(a tie rounding up into 2^127)", HexFloat("-0x1.ffffffffffp126"), std::nullopt},
    {"2^127", HexFloat("0x1p127"), std::nullopt},
    {"largest extended", test::kLargest, std::nullopt},
    {"infinity", test::kInfinity, std::nullopt},
    {"-infinity", Negate(test::kInfinity), std::nullopt},
    {"quiet NaN", test::kQuietNaN, std::nullopt},
    {"signalling NaN", test::kSignalingNaN, std::nullopt},
    {"an unnormal (exponent without the integer bit)", ExtendedFromBits(0x3FFF, 0x4000'0000'0000'0000),
     std::nullopt},
};

TEST(Narrow, RoundsToFortyBitsTiesAwayFromZero) {
  for (const auto& c : kNarrowCases) {
    SCOPED_TRACE(c.name);
    const auto narrowed = Narrow(c.value);
    // Stops the test on a mismatch, so once narrowed holds a value, c.expected does too and can be
    // dereferenced below.
    ASSERT_EQ(narrowed.has_value(), c.expected.has_value());
    if (narrowed) {
      EXPECT_EQ(narrowed->bytes, *c.expected);
    }
  }
}

// The expected value is not optional here: 40 significant bits and an 8-bit exponent fit in an
// Extended, so any six bytes have an exact result.
struct WidenCase {
  const char* name;
  Bytes bytes;
  Extended expected;
};

// The stored 0.3 widens to the rounded value, not back to 0.3: 1 + 0x199999999A / 2^39 is
// 0x1.3333333334. An exponent byte of zero means +0 whatever the other bytes hold, even with the
// sign bit set.
const WidenCase kWidenCases[] = {
    {"0.3 as stored", {0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19}, HexFloat("0x1.3333333334p-2")},
    {"zero exponent with other bits set is +0", {0x00, 0xFF, 0x12, 0x34, 0x56, 0xFF},
     Decimal("0.0")},
    {"smallest", {0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, HexFloat("0x1p-128")},
    {"largest, negative", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, HexFloat("-0x1.fffffffffep126")},
    {"lowest fraction bit", {0x81, 0x01, 0x00, 0x00, 0x00, 0x00}, HexFloat("0x1.0000000002p0")},
    {"highest fraction bit", {0x81, 0x00, 0x00, 0x00, 0x00, 0x40}, Decimal("1.5")},
};

TEST(Widen, IsExact) {
  for (const auto& c : kWidenCases) {
    SCOPED_TRACE(c.name);
    const Extended widened = Widen(Real6{c.bytes});
    // Comparing the raw fields tells +0 from -0, whose significands are equal, and shows which
    // half is wrong.
    EXPECT_EQ(widened.significand, c.expected.significand);
    EXPECT_EQ(widened.sign_exponent, c.expected.sign_exponent);
  }
}

}  // namespace
}  // namespace grating
