// SPDX-License-Identifier: MIT
// The cost of the numeric core: one maximum position, one narrowing and each number conversion.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "optics/apparatus.h"
#include "optics/real6.h"
#include "platform/text/number_text.h"

namespace grating {
namespace {

void BM_MaximumPosition(benchmark::State& state) {
  // The focal length is a shared variable, not an argument of MaximumPosition, so it is set before
  // the loop and cleared after it.
  FocalLength = Real6{{0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19}};  // the Real6 nearest to 0.3
  std::size_t filter = 1;
  std::uint16_t order = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(MaximumPosition(SpectralLines[filter].Lambda2, order));
    // Filters cycle through 1 to 6 and orders through 1 to 3, both starting at 1. They advance
    // together, so six pairs repeat: (1,1), (2,2), (3,3), (4,1), (5,2), (6,3).
    filter = filter % 6 + 1;
    order = static_cast<std::uint16_t>(order % 3 + 1);
  }
  FocalLength = Real6{};
}
BENCHMARK(BM_MaximumPosition);

void BM_Narrow(benchmark::State& state) {
  std::mt19937_64 random(1);
  std::vector<Extended> values(1024);
  for (auto& value : values) {
    // Full 64-bit significands between -1e3 and 1e3.
    const std::uint64_t sign = random() & 0x8000;
    // Bit 15 is the sign. The exponents run from 2^-15 to 2^9, which keeps the magnitudes below
    // 1024.
    const auto sign_exponent = static_cast<std::uint16_t>(sign | (0x3FF0 + random() % 25));
    // Bit 63 makes the value normal; the random low bits are more than a six-byte Real6 can hold,
    // so narrowing has to deal with the excess.
    value = ExtendedFromBits(sign_exponent, random() | std::uint64_t{1} << 63);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Narrow(values[i]));
    i = (i + 1) % values.size();
  }
}
BENCHMARK(BM_Narrow);

void BM_TextToReal(benchmark::State& state) {
  // The texts take turns, so the reported time is an average over a usual entry, a short one, one
  // with an exponent and a long one.
  constexpr std::array<std::string_view, 4> kTexts = {"0.0329", "0.3", "3.29E-2",
                                                      "0.3500000000001"};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TextToReal(kTexts[i]));
    i = (i + 1) % kTexts.size();
  }
}
BENCHMARK(BM_TextToReal);

void BM_TextToInteger(benchmark::State& state) {
  // One digit, the largest signed 32-bit value, and a hexadecimal text with all 32 bits set.
  constexpr std::array<std::string_view, 3> kTexts = {"1", "2147483647", "$FFFFFFFF"};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TextToInteger(kTexts[i]));
    i = (i + 1) % kTexts.size();
  }
}
BENCHMARK(BM_TextToInteger);

void BM_RealToText(benchmark::State& state) {
  // The text is parsed once, outside the loop, so only the conversion back to text is timed.
  const Extended value = TextToReal("5.4506543907").value;
  for (auto _ : state) benchmark::DoNotOptimize(RealToText(value, 5, 3));
}
BENCHMARK(BM_RealToText);

void BM_RealToTextLargest(benchmark::State& state) {
  // Close to the top of the Extended range, with 4933 digits before the point, where BM_RealToText
  // has one.
  const Extended value = TextToReal("1e4932").value;
  for (auto _ : state) benchmark::DoNotOptimize(RealToText(value, 5, 3));
}
BENCHMARK(BM_RealToTextLargest);

}  // namespace
}  // namespace grating

BENCHMARK_MAIN();
