// SPDX-License-Identifier: MIT
// The decimal conversions against MPFR, both ways: no difference allowed.
#include "optics/extended_decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "mpfr_reference.h"
#include "optics/extended.h"

namespace grating {
namespace {

// Checks decimal text to Extended and back against MPFR's answers for the same input. Reading
// sends sign, digits and power of ten through Expected and DecimalToExtended and compares two
// optionals, where an empty one stands for overflow. Writing sends random values through
// mpfr_get_str and ExtendedToDecimal at 18 digits. Small tables add signed zeros, overflow and
// exact ties. Failing values are shown as raw hex bits, which tell neighbours apart.
std::string Bits(Extended x) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X:%016llX", x.sign_exponent,
                static_cast<unsigned long long>(x.significand));
  return text;
}

// Text that is not a number parses as 0, and max lifts that and negative values to 1, so the
// setting cannot bring the case counts down to zero.
int SweepFactor() {
  const char* factor = std::getenv("GRATING_LONG_SWEEP");
  return factor != nullptr ? std::max(1, std::atoi(factor)) : 1;
}

constexpr std::uint64_t kSeed = 4998;

struct DecimalCase {
  bool negative;
  std::string digits;
  int exponent10;
};

// MPFR's reading of the digits, or nothing on overflow.
std::optional<Extended> Expected(const DecimalCase& c) {
  mpfr::Number r;
  const std::string text = (c.negative ? "-" : "") + c.digits + "e" + std::to_string(c.exponent10);
  // The sign of t tells on which side of the exact decimal r was rounded; r alone cannot show
  // whether an apparent tie is a real one.
  const int t = mpfr_strtofr(r.get(), text.c_str(), nullptr, 10, MPFR_RNDN);  // the ternary value
  const Extended expected = mpfr::Round(r.get(), t);
  if ((expected.sign_exponent & 0x7FFF) == 0x7FFF) return std::nullopt;
  return expected;
}

void ExpectReadLikeMpfr(const std::vector<DecimalCase>& cases) {
  mpfr::Range range;
  int differences = 0;
  for (const DecimalCase& c : cases) {
    const std::optional<Extended> expected = Expected(c);
    const std::optional<Extended> actual = DecimalToExtended(c.negative, c.digits, c.exponent10);
    // Overflow on one side alone is a difference too, since an empty optional equals only another
    // empty one. The counter moves before the limit is tested, so the total stays right after ten
    // messages.
    if (expected != actual && ++differences <= 10) {
      ADD_FAILURE() << (c.negative ? "-" : "") << c.digits << "e" << c.exponent10 << ": "
                    << (actual ? Bits(*actual) : "overflow") << " instead of "
                    << (expected ? Bits(*expected) : "overflow");
    }
  }
  EXPECT_EQ(differences, 0) << "of " << cases.size() << " texts";
}

// The decimal digits of the exact value (m + 1/2) 2^e: a midpoint between two neighbours.
std::string MidpointDigits(std::uint64_t m, long e, int& exponent10) {
  mpz_t z;
  mpz_init_set_ui(z, m);
  mpz_mul_2exp(z, z, 1);
  mpz_add_ui(z, z, 1);  // 2m + 1, times 2^(e - 1)
  e -= 1;
  exponent10 = 0;
  if (e >= 0) {
    mpz_mul_2exp(z, z, static_cast<mp_bitcnt_t>(e));
  } else {
    mpz_t five;
    mpz_init(five);
    mpz_ui_pow_ui(five, 5, static_cast<unsigned long>(-e));
    mpz_mul(z, z, five);  // x 10^-e / 2^-e
    mpz_clear(five);
    exponent10 = static_cast<int>(e);
  }
  std::vector<char> text(mpz_sizeinbase(z, 10) + 2);
  mpz_get_str(text.data(), 10, z);
  mpz_clear(z);
  return text.data();
}

TEST(DecimalToExtended, RoundsLikeMpfr) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed));
  std::mt19937_64 random(kSeed);
  std::vector<DecimalCase> cases;
  std::uniform_int_distribution<int> length(1, 40);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> wide_exponent(-4998 - 40, 4998);
  std::uniform_int_distribution<int> common_exponent(-30, 30);
  std::uniform_int_distribution<int> edge_exponent(-45, 5);
  const int count = 20000 * SweepFactor();
  for (int i = 0; i < count; ++i) {
    std::string digits;
    const int n = length(random);
    for (int k = 0; k < n; ++k) digits += static_cast<char>('0' + digit(random));
    const int which = i % 4;
    // Subtracting n puts the decimal point before the first digit, so the size does not depend on
    // the length: 250 with an edge draw of -2 gives 250e4927, or 0.250 x 10^4930.
    const int exponent = which == 0   ? wide_exponent(random)
                         : which == 1 ? common_exponent(random) - n
                         : which == 2 ? 4932 - n + edge_exponent(random)    // the largest values
                                      : -4951 - n + edge_exponent(random);  // the subnormals
    cases.push_back({(random() & 1) != 0, digits, exponent});
  }
  // Midpoints between neighbours, and the decimals one unit of their last digit beside them.
  std::uniform_int_distribution<long> binary_exponent(-16445, 16320);
  for (int i = 0; i < count / 4; ++i) {
    const std::uint64_t m = random() | (std::uint64_t{1} << 63);
    // As m has its top bit set, e = -16445 starts at 2^-16382, the smallest normal, and e = 16320
    // at 2^16383, the highest power of two in range.
    const long e = i % 2 == 0 ? binary_exponent(random) : static_cast<long>(random() % 200) - 100;
    int exponent10 = 0;
    const std::string digits = MidpointDigits(m, e, exponent10);
    cases.push_back({false, digits, exponent10});
    std::string above = digits + "1";
    cases.push_back({false, above, exponent10 - 1});
    std::string below = digits + "0";  // ten times the midpoint, less one
    // Borrows through the trailing zeros: 30 becomes 300, then 299. The midpoint is above zero, so
    // the loop meets a nonzero digit before the front of the string.
    std::size_t k = below.size() - 1;
    for (; below[k] == '0'; --k) below[k] = '9';
    --below[k];
    cases.push_back({true, below, exponent10 - 1});
  }
  ExpectReadLikeMpfr(cases);
}

TEST(DecimalToExtended, KeepsTheSignOfZeroAndRefusesOverflow) {
  EXPECT_EQ(DecimalToExtended(true, "000", 12), ExtendedFromBits(0x8000, 0));
  // 10^-4998 lies far below half the smallest subnormal, about 3.6 x 10^-4951, so it rounds to a
  // zero that keeps its sign. The largest finite value is about 1.19 x 10^4932, so 10^4933 already
  // overflows.
  EXPECT_EQ(DecimalToExtended(false, "1", -4998), ExtendedFromBits(0, 0));
  EXPECT_EQ(DecimalToExtended(true, "1", -4998), ExtendedFromBits(0x8000, 0));
  EXPECT_EQ(DecimalToExtended(false, "1", 4933), std::nullopt);
  EXPECT_EQ(DecimalToExtended(false, "1", 4998), std::nullopt);
}

TEST(ExtendedToDecimal, GivesTheDigitsMpfrGives) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed + 1));
  std::mt19937_64 random(kSeed + 1);
  mpfr::Range range;
  mpfr::Number x;
  std::uniform_int_distribution<int> exponent(0, 0x7FFE);
  std::uniform_int_distribution<int> near_one(16383 - 70, 16383 + 70);
  int differences = 0;
  const int count = 30000 * SweepFactor();
  for (int i = 0; i < count; ++i) {
    const int biased = i % 2 == 0 ? exponent(random) : near_one(random);
    std::uint64_t m = random();
    // The format stores its integer bit, and a nonzero exponent without it would be an unnormal.
    // With exponent 0, m stays as drawn, and only there can it be zero.
    if (biased != 0) m |= std::uint64_t{1} << 63;
    if (m == 0) continue;
    const Extended value = ExtendedFromBits(static_cast<std::uint16_t>(biased), m);
    mpfr::Set(x.get(), value);
    mpfr_exp_t exponent10 = 0;
    char* digits = mpfr_get_str(nullptr, &exponent10, 10, 18, x.get(), MPFR_RNDN);
    const ExtendedDecimal actual = ExtendedToDecimal(value, 18);
    // MPFR gives 0.d1d2... x 10^exponent10.
    if ((actual.digits != digits || actual.exponent != exponent10 - 1) && ++differences <= 10) {
      ADD_FAILURE() << Bits(value) << ": " << actual.digits << "e" << actual.exponent
                    << " instead of " << digits << "e" << exponent10 - 1;
    }
    mpfr_free_str(digits);
  }
  EXPECT_EQ(differences, 0) << "of " << count << " values";
}

TEST(ExtendedToDecimal, RoundsExactTiesToEven) {
  struct Case {
    Extended value;
    int digits;
    const char* expected;
    int exponent;
  };
  // 12.5 goes to 12 and 13.5 to 14, the even neighbours. Rounding 999 carries into a new digit, so
  // the exponent rises from 2 to 3 while the digits stay two long.
  const Case kCases[] = {
      {ExtendedFromInteger(125), 2, "12", 2},
      {ExtendedFromInteger(135), 2, "14", 2},
      {ExtendedFromInteger(999), 2, "10", 3},
      {ExtendedFromInteger(1), 18, "100000000000000000", 0},
      {ExtendedFromInteger(1000000000000000005), 18, "100000000000000000", 18},
      {ExtendedFromInteger(1000000000000000015), 18, "100000000000000002", 18},
      {ExtendedFromInteger(0), 18, "000000000000000000", 0},
      {ExtendedFromBits(0x3FFE, 0x8000000000000000), 1, "5", -1},  // 0.5
      {ExtendedFromBits(0x0000, 1), 18, "364519953188247460", -4951},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    const ExtendedDecimal decimal = ExtendedToDecimal(c.value, c.digits);
    EXPECT_EQ(decimal.digits, c.expected);
    EXPECT_EQ(decimal.exponent, c.exponent);
  }
}

}  // namespace
}  // namespace grating
