#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace grating {
namespace {

// The x87 unit's values, the same 80 bits, stand for Extended ones in the tables.
Extended FromHardware(long double hardware) {
  Extended value;
  std::memcpy(&value.significand, &hardware, 8);
  std::memcpy(&value.sign_exponent, reinterpret_cast<const unsigned char*>(&hardware) + 8, 2);
  return value;
}
long double ToHardware(Extended value) {
  long double hardware = 0;
  std::memcpy(&hardware, &value.significand, 8);
  std::memcpy(reinterpret_cast<unsigned char*>(&hardware) + 8, &value.sign_exponent, 2);
  return hardware;
}

// Equal as bit patterns: the same value and the same sign of zero.
bool SameExtended(Extended a, long double b) { return a == FromHardware(b); }

TEST(TextToReal, ReadsValidTextsRoundedOnce) {
  struct Case {
    std::string_view text;
    long double expected;
  };
  const Case kCases[] = {
      {"0.3", 0.3L},
      {"  12", 12.0L},
      {"+1.5", 1.5L},
      {"-2.5e-3", -2.5e-3L},
      {"3e-1", 0.3L},
      {"2.5E-1", 0.25L},
      {"00.35", 0.35L},
      {"0.0329", 0.0329L},
      {"3.29E-2", 0.0329L},
      {"7e+2", 700.0L},
      {"-0", -0.0L},
      {"0e4998", 0.0L},
      {"1e4932", 1e4932L},
      {"1.18973149535723176502e4932", std::numeric_limits<long double>::max()},
      {"1e-4950", 1e-4950L},                        // a denormal
      {"-1e-4998", -0.0L},                          // underflow to zero is no failure
      {"1e-4998", 0.0L},
      {"123456789012345678901234567890", 123456789012345678901234567890.0L},
      {"1.18973149535723176503e4932", std::numeric_limits<long double>::max()},
      // Around the midpoint between two neighbours of 0.1; the midpoint itself goes to even.
      {"0.099999999999999999997967120926589679186236025998368859291076660156251",
       0x1.999999999999999ap-4L},
      {"0.09999999999999999999796712092658967918623602599836885929107666015625",
       0x1.9999999999999998p-4L},
      {"0.09999999999999999999796712092658967918623602599836885929107666015624",
       0x1.9999999999999998p-4L},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const RealFromText result = TextToReal(c.text);
    EXPECT_EQ(result.position, 0);
    EXPECT_TRUE(SameExtended(result.value, c.expected))
        << std::hexfloat << ToHardware(result.value) << " instead of " << c.expected;
  }
}

TEST(TextToReal, FailsAtTheOffendingCharacter) {
  struct Case {
    std::string_view text;
    int position;
  };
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
    EXPECT_TRUE(SameExtended(result.value, 0.0L));
  }
}

TEST(TextToInteger, ReadsDecimalAndHexadecimal) {
  struct Case {
    std::string_view text;
    std::int32_t expected;
  };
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
    long double value;
    int width;
    int decimals;
    std::string expected;
  };
  const Case kCases[] = {
      {4.0625L, 0, 3, "4.063"},
      {9.9996L, 0, 3, "10.000"},
      {5.4506543907L, 5, 3, "5.451"},
      {10.712L, 5, 3, "10.712"},               // wider than the field: not cut
      {0.167L, 5, 3, "0.167"},
      {0, 5, 3, "0.000"},
      {-0.0L, 5, 3, "0.000"},                  // -0 is not negative
      {-0.0001L, 0, 3, "-0.000"},              // negative, rounding to zero
      {-0.0004L, 7, 3, " -0.000"},
      {-0.0005L, 0, 3, "-0.001"},
      {0.0005L, 0, 3, "0.001"},
      {2.5L, 0, 0, "3"},                       // no point without decimals
      {1.5L, 0, 0, "2"},
      {0.4L, 0, 0, "0"},
      {-0.5L, 0, 0, "-1"},
      {0x0.ffffffffffffffffp-1L, 0, 0, "1"},   // 0.5 - 2^-65 is 0.5 to 18 digits
      {0x0.ffffffffffffffffp-1L, 0, 19, "0.5000000000000000000"},
      {12, 10, 2, "     12.00"},
      {123.456L, 1, 2, "123.46"},
      {123.456L, -4, 1, "123.5"},
      {-99.95L, 8, 1, "  -100.0"},
      {0.1L, 0, 20, "0.10000000000000000000"},
      {1.0L / 3, 0, 20, "0.33333333333333333300"},
      {123456789012345678901.0L, 0, 1, "123456789012345679000.0"},
      {std::numeric_limits<long double>::denorm_min(), 0, 3, "0.000"},
      {-std::numeric_limits<long double>::denorm_min(), 6, 3, "-0.000"},
      {1e-30L, 0, 30, "0." + std::string(29, '0') + "1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.expected << " from " << std::hexfloat << c.value);
    EXPECT_EQ(RealToText(FromHardware(c.value), c.width, c.decimals), c.expected);
  }
}

TEST(RealToText, WritesEveryDigitOfTheLargestValues) {
  EXPECT_EQ(RealToText(FromHardware(1e4932L), 0, 3), "1" + std::string(4932, '0') + ".000");
  EXPECT_EQ(RealToText(FromHardware(-std::numeric_limits<long double>::max()), 0, 3),
            "-118973149535723177" + std::string(4932 - 17, '0') + ".000");
}

}  // namespace
}  // namespace grating
