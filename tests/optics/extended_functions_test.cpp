// SPDX-License-Identifier: MIT
// The arctangent and the sine against MPFR, correctly rounded at 64 bits: no difference allowed.
#include "optics/extended_functions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "mpfr_reference.h"
#include "optics/extended.h"
#include "optics/internal/wide_fixed.h"

namespace grating {
namespace {

using Function = Extended (*)(Extended, ExtendedFlags&);
using Reference = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// A longer sweep when GRATING_LONG_SWEEP is set: this many times the arguments.
int SweepFactor() {
  const char* factor = std::getenv("GRATING_LONG_SWEEP");
  // Text that is not a number gives 0 from atoi, and max lifts 0 or a negative factor to 1, so a
  // sweep is never empty.
  return factor != nullptr ? std::max(1, std::atoi(factor)) : 1;
}

// Sign and exponent, then significand, in hexadecimal: 1.0 is 3FFF:8000000000000000. Comparing
// this text makes NaN payloads and the sign of zero count, and a failure shows all 80 bits.
std::string Bits(Extended x) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X:%016llX", x.sign_exponent,
                static_cast<unsigned long long>(x.significand));
  return text;
}

// Compares every argument; reports the first few that differ and counts the rest.
void ExpectCorrectlyRounded(Function function, Reference reference,
                            const std::vector<Extended>& arguments) {
  mpfr::Range range;
  mpfr::Number x, r;
  int differences = 0;
  for (const Extended argument : arguments) {
    mpfr::Set(x.get(), argument);
    // MPFR's return value tells on which side of the exact result its rounding fell. Round gets it
    // along with the number, which alone no longer shows it.
    const Extended expected = mpfr::Round(r.get(), reference(r.get(), x.get(), MPFR_RNDN));
    ExtendedFlags flags;
    const Extended actual = function(argument, flags);
    // A raised flag counts as a difference even if the value is right: finite arguments must give
    // no invalid operation, division by zero or overflow.
    if (actual != expected || flags.Any()) {
      if (++differences <= 10) {
        ADD_FAILURE() << "argument " << Bits(argument) << ": " << Bits(actual) << " instead of "
                      << Bits(expected) << (flags.Any() ? " with a flag" : "");
      }
    }
  }
  EXPECT_EQ(differences, 0) << "of " << arguments.size() << " arguments";
}

// Builds a finite value as long as biased is at most 0x7FFE. A normal number needs its top
// significand bit set, or it would be an unnormal, which the functions answer with invalid. With
// exponent 0 the bits stay as given.
Extended FromParts(bool negative, int biased, std::uint64_t significand) {
  return ExtendedFromBits(static_cast<std::uint16_t>((negative ? 0x8000 : 0) | biased),
                          biased == 0 ? significand : significand | (std::uint64_t{1} << 63));
}

// Random finite values with biased exponents in [low, high], both signs when `both_signs`.
std::vector<Extended> RandomArguments(std::mt19937_64& random, int count, int low, int high,
                                      bool both_signs) {
  std::uniform_int_distribution<int> exponent(low, high);
  std::vector<Extended> arguments;
  for (int i = 0; i < count; ++i) {
    const std::uint64_t bits = random();
    arguments.push_back(FromParts(both_signs && (bits & 1) != 0, exponent(random), random()));
  }
  return arguments;
}

// The values l / L of the exercise: l from 0 to 1 m, L from 0.25 to 0.35 m.
std::vector<Extended> Ratios(std::mt19937_64& random, int count) {
  std::vector<Extended> ratios;
  std::uniform_int_distribution<std::int64_t> distance(0, 1000000000);  // nanometres
  std::uniform_int_distribution<std::int64_t> focal(250000, 350000);    // micrometres
  for (int i = 0; i < count; ++i) {
    ExtendedFlags flags;
    // Whole nanometres and micrometres are exact as Extended, so only the divisions round:
    // 150000000 / 10^9 = 0.15, 300000 / 10^6 = 0.3, ratio 0.5. No divisor can be zero, and the
    // ratio stays between 0 and 4.
    const Extended l =
        Divide(ExtendedFromInteger(distance(random)), ExtendedFromInteger(1000000000), flags);
    const Extended focal_length =
        Divide(ExtendedFromInteger(focal(random)), ExtendedFromInteger(1000000), flags);
    ratios.push_back(Divide(l, focal_length, flags));
  }
  return ratios;
}

// Each random test adds its own offset to this seed and prints the sum, so its arguments do not
// depend on which other tests run.
constexpr std::uint64_t kSeed = 20261224;

TEST(Arctangent, IsCorrectlyRoundedOverTheExercisesRatios) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed));
  std::mt19937_64 random(kSeed);
  ExpectCorrectlyRounded(Arctangent, mpfr_atan, Ratios(random, 1000000 * SweepFactor()));
}

TEST(Arctangent, IsCorrectlyRoundedOverTheWholeRange) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed + 1));
  std::mt19937_64 random(kSeed + 1);
  const int count = 100000 * SweepFactor();
  std::vector<Extended> arguments = RandomArguments(random, count, 0, 0x7FFE, true);
  // Of 32767 equally likely exponents only 111 lie from 2^-40 to 2^70, about 340 of 100000
  // arguments. The second group fills that band, where the result is not yet practically the
  // argument or pi/2; the third covers the step from subnormal to normal numbers.
  for (const auto& part : {RandomArguments(random, count, 16383 - 40, 16383 + 70, true),
                           RandomArguments(random, count, 0, 2, true)}) {
    arguments.insert(arguments.end(), part.begin(), part.end());
  }
  ExpectCorrectlyRounded(Arctangent, mpfr_atan, arguments);
}

TEST(Sine, IsCorrectlyRoundedOverTheExercisesAngles) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed + 2));
  std::mt19937_64 random(kSeed + 2);
  std::vector<Extended> angles;
  for (const Extended t : Ratios(random, 1000000 * SweepFactor())) {
    ExtendedFlags flags;
    // The sine gets the rounded output of Arctangent, as in a chain from ratio to angle to sine.
    // The angles stay below about 1.33, the arctangent of 4.
    angles.push_back(Arctangent(t, flags));
  }
  ExpectCorrectlyRounded(Sine, mpfr_sin, angles);
}

// The Extended values nearest to k pi/2 for k = 1..count and for `count` random k below 2^64,
// with their neighbours: the arguments whose reduction cancels the most.
std::vector<Extended> NearMultiplesOfHalfPi(std::mt19937_64& random, int count) {
  mpfr::Range range;
  mpfr_t half_pi, product;
  // 256 bits leave over 100 correct bits beyond the 64 kept, even for k near 2^64. The variadic
  // list must end in a null pointer of type mpfr_ptr.
  mpfr_inits2(256, half_pi, product, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(half_pi, MPFR_RNDN);
  mpfr_div_2ui(half_pi, half_pi, 1, MPFR_RNDN);
  mpfr::Number rounded;
  std::vector<Extended> arguments;
  for (int i = 0; i < 2 * count; ++i) {
    // The first half takes k = 1 to count in turn. The second shifts random numbers by 0 to 63
    // places to vary the size of k; setting the last bit keeps k from being 0 and makes it odd,
    // where the sine is near 1 or -1.
    const std::uint64_t k =
        i < count ? static_cast<std::uint64_t>(i + 1) : (random() >> (i % 64)) | 1;
    mpfr_mul_ui(product, half_pi, static_cast<unsigned long>(k), MPFR_RNDN);
    const Extended x = mpfr::Round(rounded.get(), mpfr_set(rounded.get(), product, MPFR_RNDN));
    // Positive values step away from zero and negative ones towards it. As the sine is odd, this
    // covers both sides of the multiple, with six arguments for each k.
    for (const std::uint64_t step : {0, 1, 2}) {
      arguments.push_back(ExtendedFromBits(x.sign_exponent, x.significand + step));
      arguments.push_back(ExtendedFromBits(x.sign_exponent ^ 0x8000, x.significand - step));
    }
  }
  mpfr_clears(half_pi, product, static_cast<mpfr_ptr>(nullptr));
  return arguments;
}

// The edges of the format: zeros, subnormals, the smallest and largest normals, the powers of
// two where the series' first term stops mattering.
std::vector<Extended> EdgeArguments() {
  std::vector<Extended> arguments;
  for (const std::uint16_t sign : {std::uint16_t{0}, std::uint16_t{0x8000}}) {
    for (const Extended x :
         {ExtendedFromBits(0, 1), ExtendedFromBits(0, 0x7FFFFFFFFFFFFFFF),
          ExtendedFromBits(0, 0x8000000000000000),  // a pseudo-denormal: 2^-16382
          ExtendedFromBits(1, 0x8000000000000000), ExtendedFromBits(0x7FFE, ~std::uint64_t{0}),
          ExtendedFromBits(16383, 0x8000000000000000),
          ExtendedFromBits(16383 - 1, ~std::uint64_t{0})}) {
      arguments.push_back(
          ExtendedFromBits(static_cast<std::uint16_t>(x.sign_exponent | sign), x.significand));
    }
    for (int power = -40; power <= 70; ++power) {
      // The power of two itself, its upper neighbour and the last value before the next power: for
      // power 0 these are 1, 1 + 2^-63 and 2 - 2^-63.
      for (const std::uint64_t m : {0x8000000000000000, 0x8000000000000001, 0xFFFFFFFFFFFFFFFF}) {
        arguments.push_back(
            ExtendedFromBits(static_cast<std::uint16_t>(sign | (16383 + power)), m));
      }
    }
  }
  return arguments;
}

TEST(Arctangent, IsCorrectlyRoundedAtTheEdges) {
  ExpectCorrectlyRounded(Arctangent, mpfr_atan, EdgeArguments());
}

TEST(Sine, IsCorrectlyRoundedAtTheEdgesAndNearMultiplesOfHalfPi) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed + 4));
  std::mt19937_64 random(kSeed + 4);
  std::vector<Extended> arguments = EdgeArguments();
  const std::vector<Extended> near = NearMultiplesOfHalfPi(random, 20000 * SweepFactor());
  arguments.insert(arguments.end(), near.begin(), near.end());
  ExpectCorrectlyRounded(Sine, mpfr_sin, arguments);
}

TEST(ArctangentAndSine, TreatInfinitiesAndNaNsAsTheUnitDoes) {
  const Extended kQuiet = ExtendedFromBits(0x7FFF, 0xC000000000000123);
  // Bit 62 is clear, which makes this NaN signaling. The expected result keeps sign and payload,
  // has bit 62 set and comes with invalid.
  const Extended kSignaling = ExtendedFromBits(0xFFFF, 0x8000000000000123);
  const Extended kUnnormal = ExtendedFromBits(0x3FFF, 0x4000000000000000);
  const Extended kInfinity = ExtendedFromBits(0x7FFF, 0x8000000000000000);
  const Extended kDefault = ExtendedFromBits(0xFFFF, 0xC000000000000000);
  mpfr::Range range;
  mpfr::Number half_pi;
  // The number holds pi at this point. Halving only lowers the exponent by one, so rounding pi and
  // then halving gives the same bits as rounding pi/2.
  const Extended rounded_half_pi =
      mpfr::Round(half_pi.get(), mpfr_const_pi(half_pi.get(), MPFR_RNDN));
  const Extended expected_half_pi = ExtendedFromBits(
      static_cast<std::uint16_t>(rounded_half_pi.sign_exponent - 1), rounded_half_pi.significand);
  struct Case {
    Function function;
    Extended argument;
    Extended expected;
    bool invalid;
  };
  const Case kCases[] = {
      {Arctangent, kInfinity, expected_half_pi, false},
      {Arctangent, Negate(kInfinity), Negate(expected_half_pi), false},
      {Arctangent, kQuiet, kQuiet, false},
      {Arctangent, kSignaling, ExtendedFromBits(0xFFFF, 0xC000000000000123), true},
      {Arctangent, kUnnormal, kDefault, true},
      {Arctangent, Negate(kExtendedZero), Negate(kExtendedZero), false},
      {Sine, kInfinity, kDefault, true},
      {Sine, Negate(kInfinity), kDefault, true},
      {Sine, kQuiet, kQuiet, false},
      {Sine, kSignaling, ExtendedFromBits(0xFFFF, 0xC000000000000123), true},
      {Sine, kUnnormal, kDefault, true},
      {Sine, Negate(kExtendedZero), Negate(kExtendedZero), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Bits(c.argument));
    ExtendedFlags flags;
    EXPECT_EQ(Bits(c.function(c.argument, flags)), Bits(c.expected));
    EXPECT_EQ(flags.invalid, c.invalid);
    EXPECT_FALSE(flags.overflow || flags.division_by_zero);
  }
}

TEST(Sine, IsCorrectlyRoundedOverTheWholeRange) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed + 3));
  std::mt19937_64 random(kSeed + 3);
  const int count = 100000 * SweepFactor();
  // From 2^64 on, neighbouring values are at least 2 apart, so the reduction has to work with many
  // bits of 2/pi.
  std::vector<Extended> arguments = RandomArguments(random, count / 10, 16383 + 64, 0x7FFE, true);
  // Below 2^-39 the cubic term is under 2^-80 of the argument, so the right result is the argument
  // itself; the last group checks that down to the subnormals.
  for (const auto& part : {RandomArguments(random, count, 16383 - 40, 16383 + 64, true),
                           RandomArguments(random, count / 10, 0, 16383 - 40, true)}) {
    arguments.insert(arguments.end(), part.begin(), part.end());
  }
  ExpectCorrectlyRounded(Sine, mpfr_sin, arguments);
}

// The limbs of a value in [0, 2), truncated: fraction limbs from the most significant one.
std::vector<std::uint64_t> FractionLimbs(mpfr_srcptr value, int count) {
  mpfr_t rest, whole;
  mpfr_inits2(20000, rest, whole, static_cast<mpfr_ptr>(nullptr));
  mpfr_frac(rest, value, MPFR_RNDZ);
  std::vector<std::uint64_t> limbs;
  for (int i = 0; i < count; ++i) {
    // Each pass moves the next 64 bits above the point, takes them as a limb and leaves the rest
    // for the following pass. Rounding toward zero throughout means the last limb is cut off, not
    // rounded up.
    mpfr_mul_2ui(rest, rest, 64, MPFR_RNDZ);
    mpfr_trunc(whole, rest);
    mpfr_sub(rest, rest, whole, MPFR_RNDZ);
    mpfr_div_2ui(whole, whole, 32, MPFR_RNDZ);  // two halves: an unsigned long may be 32 bits
    const std::uint64_t high = mpfr_get_ui(whole, MPFR_RNDZ);
    // With the upper half removed, the lower 32 bits are left and are scaled back to an integer.
    // The first limb of pi/2 is 0x921FB54442D18469: high is 0x921FB544, the rest 0x42D18469.
    mpfr_sub_ui(whole, whole, high, MPFR_RNDZ);
    mpfr_mul_2ui(whole, whole, 32, MPFR_RNDZ);
    limbs.push_back((high << 32) | mpfr_get_ui(whole, MPFR_RNDZ));
  }
  mpfr_clears(rest, whole, static_cast<mpfr_ptr>(nullptr));
  return limbs;
}

TEST(ArctangentAndSine, TheirTablesHoldTheTruncatedConstants) {
  mpfr_t value;
  mpfr_init2(value, 20000);
  mpfr_const_pi(value, MPFR_RNDZ);
  mpfr_div_2ui(value, value, 1, MPFR_RNDZ);
  // One limb of the wide format holds the whole part, hence one fraction limb fewer than
  // kMaxLimbs.
  EXPECT_EQ(FractionLimbs(value, wide::kMaxLimbs - 1),
            std::vector<std::uint64_t>(std::begin(wide::kHalfPiFraction),
                                       std::end(wide::kHalfPiFraction)));
  mpfr_const_pi(value, MPFR_RNDZ);
  mpfr_ui_div(value, 2, value, MPFR_RNDZ);
  EXPECT_EQ(FractionLimbs(value, wide::kTwoOverPiLimbs),
            std::vector<std::uint64_t>(std::begin(wide::kTwoOverPi), std::end(wide::kTwoOverPi)));
  // Entry j is the arctangent of j/32. The division by 2^5 is exact, so only the arctangent itself
  // is truncated.
  for (int j = 0; j < wide::kArctangentSteps; ++j) {
    SCOPED_TRACE(j);
    mpfr_set_ui(value, static_cast<unsigned long>(j), MPFR_RNDZ);
    mpfr_div_2ui(value, value, 5, MPFR_RNDZ);
    mpfr_atan(value, value, MPFR_RNDZ);
    EXPECT_EQ(FractionLimbs(value, wide::kMaxLimbs - 1),
              std::vector<std::uint64_t>(std::begin(wide::kArctangentOfStep[j]),
                                         std::end(wide::kArctangentOfStep[j])));
  }
  mpfr_clear(value);
}

// Each precision on its own, so that the retries (which the arguments above practically never
// need) are checked too: every try that decides must decide right.
TEST(ArctangentAndSine, EveryPrecisionRoundsCorrectlyWhereItDecides) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed + 5));
  std::mt19937_64 random(kSeed + 5);
  std::vector<Extended> arguments = RandomArguments(random, 20000, 16383 - 70, 16383 + 70, true);
  for (const auto& part : {RandomArguments(random, 2000, 1, 0x7FFE, true), EdgeArguments(),
                           NearMultiplesOfHalfPi(random, 500)}) {
    arguments.insert(arguments.end(), part.begin(), part.end());
  }
  mpfr::Range range;
  mpfr::Number x, r;
  for (const int n : wide::kPrecisions) {
    int differences = 0;
    int undecided = 0;
    for (const Extended argument : arguments) {
      mpfr::Set(x.get(), argument);
      const Extended atan = mpfr::Round(r.get(), mpfr_atan(r.get(), x.get(), MPFR_RNDN));
      const Extended sin = mpfr::Round(r.get(), mpfr_sin(r.get(), x.get(), MPFR_RNDN));
      const auto actual_atan = wide::ArctangentAt(n, argument);
      const auto actual_sin = wide::SineAt(n, argument);
      // An empty optional means that this precision could not fix the rounding. It counts here,
      // once for each function, but is not a difference.
      undecided += !actual_atan + !actual_sin;
      if ((actual_atan && *actual_atan != atan) || (actual_sin && *actual_sin != sin)) {
        if (++differences <= 10) ADD_FAILURE() << n << " limbs, argument " << Bits(argument);
      }
    }
    EXPECT_EQ(differences, 0) << n << " limbs";
    // Without this bound a precision that never decides would pass too; fewer than ten refusals
    // are allowed among 57360 calls.
    EXPECT_LT(undecided, 10) << n << " limbs";
  }
}

// The check that decides whether an approximation fixes the rounding: values beside the midpoint
// between two neighbours, nearer to it than their error or farther.
TEST(ArctangentAndSine, TheRoundingIsDecidedOnlyClearOfAMidpoint) {
  constexpr int n = 3;  // 128 fraction bits; the values below are near 1, 64 bits below the point
  const std::uint64_t kept = 0xC90FDAA22168C234;
  // Limbs run from the least significant: limb 1 holds the 64 bits that are kept, limb 0 what lies
  // below them, limb 2 the whole part.
  wide::Fixed midpoint;
  midpoint.limb[1] = kept;
  midpoint.limb[0] = std::uint64_t{1} << 63;  // kept + 1/2 in units of its last bit
  struct Case {
    std::int64_t offset;  // from the midpoint, in units of the approximation's last bit
    std::uint64_t error;
    std::optional<std::uint64_t> significand;
  };
  // The true value lies strictly within error of the approximation. With offset 1 and error 2 it
  // may be on either side of the midpoint, so nothing is decided; with offset 5 and error 5 it can
  // only be above, and kept + 1 is certain.
  const Case kCases[] = {
      {0, 1, std::nullopt},
      {1, 2, std::nullopt},
      {-2, 3, std::nullopt},
      {5, 5, kept + 1},
      {-5, 5, kept},  // the error is strict: the midpoint is out
      {6, 5, kept + 1},
      {-6, 5, kept},
      {1, 0, kept + 1},
      {-1, 0, kept},
      {1 << 20, (1 << 20) - 1, kept + 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.offset << " +- " << c.error);
    wide::Fixed distance;
    distance.limb[0] = static_cast<std::uint64_t>(c.offset < 0 ? -c.offset : c.offset);
    const wide::Fixed a =
        c.offset < 0 ? wide::Subtract(n, midpoint, distance) : wide::Add(n, midpoint, distance);
    // a x 2^(0 - 128), in [1/2, 1).
    const auto result = wide::RoundIfDetermined(n, a, 0, c.error, false);
    if (!c.significand) {
      EXPECT_FALSE(result.has_value());
    } else {
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(Bits(*result), Bits(ExtendedFromBits(16383 - 1, *c.significand)));
    }
  }
}

// The widest try that still cannot place its value (here a zero, which the functions never pass
// on) gives a refusal the caller sees, never a NaN on its own.
TEST(WideFixed, UnplacedValueRaisesInvalid) {
  ExtendedFlags flags;
  // A zero has no leading bit to place the 64 result bits by, so even the widest precision returns
  // nothing; RoundedOrInvalid turns that into the default NaN and raises invalid.
  const Extended result =
      wide::RoundedOrInvalid(wide::RoundIfDetermined(wide::kMaxLimbs, wide::Fixed{}, 0, 0, false),
                             flags);
  EXPECT_TRUE(flags.invalid);
  EXPECT_EQ(Bits(result), Bits(extended::kDefaultNaN));
  ExtendedFlags untouched;
  // A value that was decided must pass through unchanged and raise nothing.
  const Extended one = ExtendedFromBits(16383, 0x8000'0000'0000'0000);
  EXPECT_EQ(Bits(wide::RoundedOrInvalid(one, untouched)), Bits(one));
  EXPECT_FALSE(untouched.Any());
}

}  // namespace
}  // namespace grating
