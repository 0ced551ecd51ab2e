// The arctangent and the sine against MPFR, correctly rounded at 64 bits: no difference allowed.
#include "optics/extended_functions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "mpfr_reference.h"
#include "optics/extended.h"

namespace grating {
namespace {

using Function = Extended (*)(Extended, ExtendedFlags&);
using Reference = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// A longer sweep when GRATING_LONG_SWEEP is set: this many times the arguments.
int SweepFactor() {
  const char* factor = std::getenv("GRATING_LONG_SWEEP");
  return factor != nullptr ? std::max(1, std::atoi(factor)) : 1;
}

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
    const Extended expected = mpfr::Round(r.get(), reference(r.get(), x.get(), MPFR_RNDN));
    ExtendedFlags flags;
    const Extended actual = function(argument, flags);
    if (actual != expected || flags.Any()) {
      if (++differences <= 10) {
        ADD_FAILURE() << "argument " << Bits(argument) << ": " << Bits(actual) << " instead of "
                      << Bits(expected) << (flags.Any() ? " with a flag" : "");
      }
    }
  }
  EXPECT_EQ(differences, 0) << "of " << arguments.size() << " arguments";
}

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
  std::uniform_int_distribution<std::int64_t> distance(0, 1000000000);   // nanometres
  std::uniform_int_distribution<std::int64_t> focal(250000, 350000);     // micrometres
  for (int i = 0; i < count; ++i) {
    ExtendedFlags flags;
    const Extended l = Divide(ExtendedFromInteger(distance(random)),
                              ExtendedFromInteger(1000000000), flags);
    const Extended focal_length =
        Divide(ExtendedFromInteger(focal(random)), ExtendedFromInteger(1000000), flags);
    ratios.push_back(Divide(l, focal_length, flags));
  }
  return ratios;
}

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
    angles.push_back(Arctangent(t, flags));
  }
  ExpectCorrectlyRounded(Sine, mpfr_sin, angles);
}

TEST(Sine, IsCorrectlyRoundedOverTheWholeRange) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(kSeed + 3));
  std::mt19937_64 random(kSeed + 3);
  const int count = 100000 * SweepFactor();
  std::vector<Extended> arguments = RandomArguments(random, count / 10, 16383 + 64, 0x7FFE, true);
  for (const auto& part : {RandomArguments(random, count, 16383 - 40, 16383 + 64, true),
                           RandomArguments(random, count / 10, 0, 16383 - 40, true)}) {
    arguments.insert(arguments.end(), part.begin(), part.end());
  }
  ExpectCorrectlyRounded(Sine, mpfr_sin, arguments);
}

}  // namespace
}  // namespace grating
