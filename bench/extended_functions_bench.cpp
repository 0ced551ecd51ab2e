// SPDX-License-Identifier: MIT
// The cost of the correctly rounded functions and the decimal conversions of Extended, and of one
// pass of the calculator's arithmetic (l / L, arctangent, sine, x d, / m, x 10^7).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "optics/extended.h"
#include "optics/extended_decimal.h"
#include "optics/extended_functions.h"

namespace grating {
namespace {

// Values spread like the ratios l / L of the exercise, 0 to 4.
std::vector<Extended> Ratios() {
  // The fixed seed gives each benchmark that calls this the same 1024 values in every run.
  std::mt19937_64 random(1);
  // Numerators run from 0 to 999999 and denominators from 250000 to 349999, so the largest
  // possible ratio is 999999 / 250000, just under 4.
  std::vector<Extended> values(1024);
  for (auto& value : values) {
    ExtendedFlags flags;
    value =
        Divide(ExtendedFromInteger(static_cast<std::int64_t>(random() % 1000000)),
               ExtendedFromInteger(250000 + static_cast<std::int64_t>(random() % 100000)), flags);
  }
  return values;
}

void BM_Arctangent(benchmark::State& state) {
  const std::vector<Extended> values = Ratios();
  std::size_t i = 0;
  for (auto _ : state) {
    // Fresh flags for each call, so nothing raised by one value is carried into the next.
    ExtendedFlags flags;
    benchmark::DoNotOptimize(Arctangent(values[i], flags));
    i = (i + 1) % values.size();
  }
}
BENCHMARK(BM_Arctangent);

void BM_Sine(benchmark::State& state) {
  std::vector<Extended> values = Ratios();
  for (auto& value : values) {
    ExtendedFlags flags;
    // Done before the timed loop, so the arctangent's cost stays out of the sine's. A ratio just
    // under 4 gives about 1.33 radians.
    value = Arctangent(value, flags);  // angles from 0 to pi/2
  }
  std::size_t i = 0;
  for (auto _ : state) {
    ExtendedFlags flags;
    benchmark::DoNotOptimize(Sine(values[i], flags));
    i = (i + 1) % values.size();
  }
}
BENCHMARK(BM_Sine);

void BM_SineOfAHugeArgument(benchmark::State& state) {
  // The exponent field is the largest a finite value can have, so neighbouring values lie 2^16320
  // apart. Reducing such an argument to a small angle takes pi to thousands of bits, far more than
  // the angles of BM_Sine need.
  const Extended x = ExtendedFromBits(0x7FFE, 0xC90FDAA22168C234);
  for (auto _ : state) {
    ExtendedFlags flags;
    benchmark::DoNotOptimize(Sine(x, flags));
  }
}
BENCHMARK(BM_SineOfAHugeArgument);

void BM_CalculatorPass(benchmark::State& state) {
  // The ratios stand in here for the distance l and are divided by the focal length once more, so
  // t reaches about 13.3.
  const std::vector<Extended> values = Ratios();
  const Extended focal_length = ExtendedFromBits(0x3FFD, 0x9999999999980000);  // about 0.3
  // This is 5e-6: 1.31072 times 2^-18.
  const Extended grating_period = ExtendedFromBits(0x3FED, 0xA7C5AC471B478423);
  const Extended ten_million = ExtendedFromInteger(10000000);
  // Dividing by an order of 1 leaves the value as it is, but the division is still carried out and
  // timed.
  const Extended order = ExtendedFromInteger(1);
  std::size_t i = 0;
  for (auto _ : state) {
    ExtendedFlags flags;
    const Extended t = Divide(values[i], focal_length, flags);
    // The flags pass through all the steps of one pass. For example, l = 0.0329 gives t = 0.10967,
    // a sine of 0.10901, and a final result of about 5.4507.
    const Extended u = Sine(Arctangent(t, flags), flags);
    benchmark::DoNotOptimize(
        Multiply(Divide(Multiply(u, grating_period, flags), order, flags), ten_million, flags));
    i = (i + 1) % values.size();
  }
}
BENCHMARK(BM_CalculatorPass);

void BM_DecimalToExtended(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(DecimalToExtended(false, "00329", -4));
}
BENCHMARK(BM_DecimalToExtended);

void BM_DecimalToExtendedSmallest(benchmark::State& state) {
  // 1e-4950 is about 2.7 times the smallest subnormal, 2^-16445, so hardly any significand bits
  // are left to round to.
  for (auto _ : state) benchmark::DoNotOptimize(DecimalToExtended(false, "1", -4950));
}
BENCHMARK(BM_DecimalToExtendedSmallest);

void BM_ExtendedToDecimal(benchmark::State& state) {
  const Extended value = ExtendedFromBits(0x4001, 0xAE6C2A0C1A1AB000);  // about 5.45
  for (auto _ : state) benchmark::DoNotOptimize(ExtendedToDecimal(value, 18));
}
BENCHMARK(BM_ExtendedToDecimal);

void BM_ExtendedToDecimalLargest(benchmark::State& state) {
  // All significand bits set under the top finite exponent: the largest finite value, about
  // 1.19e4932, with 4933 digits before the point.
  const Extended value = ExtendedFromBits(0x7FFE, ~std::uint64_t{0});
  for (auto _ : state) benchmark::DoNotOptimize(ExtendedToDecimal(value, 18));
}
BENCHMARK(BM_ExtendedToDecimalLargest);

}  // namespace
}  // namespace grating
BENCHMARK_MAIN();
