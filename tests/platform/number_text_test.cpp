// SPDX-License-Identifier: MIT
#include "platform/text/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "real6_test_support.h"

namespace grating {
namespace {

using test::Decimal;
using test::HexFloat;

// Tests conversion between text and numbers in both directions, for 80-bit reals and for integers.
// The readers return a value and a position: 0 means success, otherwise it is the 1-based place of
// the character that stopped them, and the value is then zero. Expected reals are given as bit
// patterns through X and compared through Hex, so an error in the last bit shows. The writers are
// checked against exact strings, including padding.
constexpr Extended X(std::uint16_t sign_exponent, std::uint64_t significand) {
  return ExtendedFromBits(sign_exponent, significand);
}

// Divide reports through the flags, which are of no interest here.
Extended OneThird() {
  ExtendedFlags flags;
  return Divide(kExtendedOne, ExtendedFromInteger(3), flags);
}

// Comparing this text instead of the values tells -0 (8000:0) from +0 (0:0) and prints the bits
// when a case fails.
std::string Hex(Extended x) {
  std::ostringstream text;
  text << std::hex << x.sign_exponent << ":" << x.significand;
  return text.str();
}

TEST(TextToReal, ReadsValidTextsRoundedOnce) {
  struct Case {
    std::string_view text;
    // The exponent is biased by 0x3FFF and the significand has its leading 1 stored. 12 is 1.5
    // times 2^3, so the fields are 0x3FFF + 3 = 0x4002 and 0xC000000000000000.
    Extended expected;
  };
  // The nearest values as bit patterns.
  const Case kCases[] = {
      {"0.3", X(0x3FFD, 0x999999999999999A)},
      {"  12", X(0x4002, 0xC000000000000000)},
      {"+1.5", X(0x3FFF, 0xC000000000000000)},
      {"-2.5e-3", X(0xBFF6, 0xA3D70A3D70A3D70A)},
      {"3e-1", X(0x3FFD, 0x999999999999999A)},
      {"2.5E-1", X(0x3FFD, 0x8000000000000000)},
      {"00.35", X(0x3FFD, 0xB333333333333333)},
      {"0.0329", X(0x3FFA, 0x86C226809D495183)},
      {"3.29E-2", X(0x3FFA, 0x86C226809D495183)},
      {"7e+2", X(0x4008, 0xAF00000000000000)},
      {"-0", X(0x8000, 0)},
      {"0e4998", X(0x0000, 0)},
      {"1e4932", X(0x7FFE, 0xD72CB2A95C7EF6CD)},
      {"1.18973149535723176502e4932", X(0x7FFE, 0xFFFFFFFFFFFFFFFF)},  // the largest
      {"1e-4950", X(0x0000, 0x0000000000000003)},   // a denormal
      {"-1e-4998", X(0x8000, 0)},                   // underflow to zero is no failure
      {"1e-4998", X(0x0000, 0)},
      {"123456789012345678901234567890", X(0x405F, 0xC77487FB61B9F077)},
      {"1.18973149535723176503e4932", X(0x7FFE, 0xFFFFFFFFFFFFFFFF)},
      // Around the midpoint between two neighbours of 0.1; the midpoint itself goes to even.
      {"0.099999999999999999997967120926589679186236025998368859291076660156251",
       X(0x3FFB, 0xCCCCCCCCCCCCCCCD)},
      {"0.09999999999999999999796712092658967918623602599836885929107666015625",
       X(0x3FFB, 0xCCCCCCCCCCCCCCCC)},
      {"0.09999999999999999999796712092658967918623602599836885929107666015624",
       X(0x3FFB, 0xCCCCCCCCCCCCCCCC)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const RealFromText result = TextToReal(c.text);
    EXPECT_EQ(result.position, 0);
    EXPECT_EQ(Hex(result.value), Hex(c.expected));
  }
}

TEST(TextToReal, FailsAtTheOffendingCharacter) {
  struct Case {
    std::string_view text;
    // When the text ends too early, the position is one past its last character: "5." gives 3.
    int position;
  };
  // Leading blanks are skipped, but a tab or a trailing blank is an error. An exponent beyond 4998
  // fails at the digit that passes the limit, so 1e4999 and 1e49990 both give 6. With an
  // acceptable exponent the overflow is known only once the whole text is read: 1e4933 has six
  // characters and gives 7. The last row states its length so that the NUL counts as a character.
  constexpr Case kCases[] = {
      {"", 1},
      {" ", 2},
      {"   ", 4},
      {"+", 2},
      {"-", 2},
      {"+ 5", 2},
      {".5", 1},
      {"5.", 3},
      {"3e", 3},
      {"3e+", 4},
      {"1E-", 4},
      {"0.3 ", 4},
      {" 0.3x", 5},
      {"0,3", 2},
      {"0.3m", 4},
      {"0.3.1", 4},
      {"1e4999", 6},
      {"1e5000", 6},
      {"1e+04999", 8},
      {"1e-4999", 7},
      {"1e49990", 6},
      {"1e4933", 7},          // overflow: at the end
      {"-1.2e4932", 10},
      {"1.1897314953572317651e4932", 27},
      {"inf", 1},
      {"nan", 1},
      {"0x1p3", 2},
      {"1e3.5", 4},
      {"\t1", 1},
      {std::string_view("1\0", 2), 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text));
    const RealFromText result = TextToReal(c.text);
    EXPECT_EQ(result.position, c.position);
    EXPECT_EQ(result.value, kExtendedZero);  // +0
  }
}

TEST(TextToInteger, ReadsDecimalAndHexadecimal) {
  struct Case {
    std::string_view text;
    std::int32_t expected;
  };
  // Hexadecimal digits fill all 32 bits and are then read as signed: $FFFFFFFF is -1, and a minus
  // in front turns it into 1. Leading zeros don't count towards overflow. The smallest value is
  // written as a subtraction because 2147483648 by itself doesn't fit a 32-bit int.
  constexpr Case kCases[] = {
      {"0", 0},
      {"  42", 42},
      {"+7", 7},
      {"-7", -7},
      {"01", 1},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"00000000000000000000000001", 1},
      {"$FF", 255},
      {"$ff", 255},
      {"$aBc", 0xABC},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", -2147483647 - 1},
      {"$FFFFFFFF", -1},
      {"-$1", -1},
      {"-$FFFFFFFF", 1},
      {"$0000000000FF", 255},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text));
    const IntegerFromText result = TextToInteger(c.text);
    EXPECT_EQ(result.position, 0);
    EXPECT_EQ(result.value, c.expected);
  }
}

TEST(TextToInteger, FailsAtTheOffendingCharacter) {
  struct Case {
    std::string_view text;
    int position;
  };
  // The negative range reaches one further, so -2147483648 is valid and -2147483649 fails at its
  // last digit. In " 21474836470" the first ten digits still fit, and the eleventh, at position
  // 12, overflows. A sign is accepted only before the $.
  constexpr Case kCases[] = {
      {"", 1},
      {" ", 2},
      {"-", 2},
      {"$", 2},
      {"-$", 3},
      {"$g", 2},
      {"$-1", 2},
      {"+-1", 2},
      {"2147483648", 10},     // the digit that overflows
      {"-2147483649", 11},
      {"99999999999", 10},
      {" 21474836470", 12},
      {"$100000000", 10},
      {"$FFFFFFFFF", 10},
      {"12 ", 3},
      {"1.5", 2},
      {"1e3", 2},
      {"0x10", 2},
      {"$1G", 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text));
    const IntegerFromText result = TextToInteger(c.text);
    EXPECT_EQ(result.position, c.position);
    EXPECT_EQ(result.value, 0);
  }
}

TEST(IntegerToText, WritesDecimalWithoutBlanks) {
  struct Case {
    std::int64_t value;
    const char* expected;
  };
  // The smallest value has no positive counterpart in 64 bits, so code that simply negates it
  // before writing digits would overflow.
  constexpr Case kCases[] = {
      {0, "0"},
      {7, "7"},
      {-1, "-1"},
      {-2147483648LL, "-2147483648"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(IntegerToText(c.value), c.expected);
  }
}

TEST(RealToText, RoundsTo18DigitsThenTheFirstDroppedDigitRoundsUp) {
  struct Case {
    Extended value;
    // A minimum: shorter texts get blanks on the left, longer ones are kept whole, and a negative
    // width adds nothing. -99.95 in width 8 becomes "-100.0" behind two blanks.
    int width;
    int decimals;
    std::string expected;
  };
  // Rounding happens twice. The value is first cut to 18 significant digits, with zeros for any
  // places after them, which is why a third ends in two zeros at 20 decimals. Then the digit after
  // the last wanted decimal decides, and a 5 rounds away from zero: 4.0625 gives 4.063 and -0.0005
  // gives -0.001. A carry may lengthen the number, as from 9.9996 to 10.000. The sign is taken
  // before rounding, so -0.0001 keeps its minus.
  const Case kCases[] = {
      {Decimal("4.0625"), 0, 3, "4.063"},
      {Decimal("9.9996"), 0, 3, "10.000"},
      {Decimal("5.4506543907"), 5, 3, "5.451"},
      {Decimal("10.712"), 5, 3, "10.712"},               // wider than the field: not cut
      {Decimal("0.167"), 5, 3, "0.167"},
      {kExtendedZero, 5, 3, "0.000"},
      {Decimal("-0.0"), 5, 3, "0.000"},                  // -0 is not negative
      {Decimal("-0.0001"), 0, 3, "-0.000"},              // negative, rounding to zero
      {Decimal("-0.0004"), 7, 3, " -0.000"},
      {Decimal("-0.0005"), 0, 3, "-0.001"},
      {Decimal("0.0005"), 0, 3, "0.001"},
      {Decimal("2.5"), 0, 0, "3"},                       // no point without decimals
      {Decimal("1.5"), 0, 0, "2"},
      {Decimal("0.4"), 0, 0, "0"},
      {Decimal("-0.5"), 0, 0, "-1"},
      {HexFloat("0x0.ffffffffffffffffp-1"), 0, 0, "1"},   // 0.5 - 2^-65 is 0.5 to 18 digits
      {HexFloat("0x0.ffffffffffffffffp-1"), 0, 19, "0.5000000000000000000"},
      {ExtendedFromInteger(12), 10, 2, "     12.00"},
      {Decimal("123.456"), 1, 2, "123.46"},
      {Decimal("123.456"), -4, 1, "123.5"},
      {Decimal("-99.95"), 8, 1, "  -100.0"},
      {Decimal("0.1"), 0, 20, "0.10000000000000000000"},
      {OneThird(), 0, 20, "0.33333333333333333300"},
      {Decimal("123456789012345678901.0"), 0, 1, "123456789012345679000.0"},
      {X(0x0000, 1), 0, 3, "0.000"},  // the smallest denormal
      {X(0x8000, 1), 6, 3, "-0.000"},
      {Decimal("1e-30"), 0, 30, "0." + std::string(29, '0') + "1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.expected << " from " << Hex(c.value));
    EXPECT_EQ(RealToText(c.value, c.width, c.decimals), c.expected);
  }
}

TEST(RealToText, WritesEveryDigitOfTheLargestValues) {
  // The stored value is only near 1e4932, but its first 18 digits are a 1 and zeros, and
  // everything after them is written as zeros.
  EXPECT_EQ(RealToText(Decimal("1e4932"), 0, 3), "1" + std::string(4932, '0') + ".000");
  // The largest value has 4933 digits before the point. Its first 18 round from ...176502 up to
  // ...177, and the remaining 4932 - 17 places are zeros.
  EXPECT_EQ(RealToText(X(0xFFFE, 0xFFFFFFFFFFFFFFFF), 0, 3),  // minus the largest
            "-118973149535723177" + std::string(4932 - 17, '0') + ".000");
}

}  // namespace
}  // namespace grating
