// The cost of the numeric core: one maximum position, one narrowing and each number conversion.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "optics/apparatus.h"
#include "optics/float_environment.h"
#include "optics/real6.h"
#include "platform/number_text.h"

namespace grating {
namespace {

void BM_MaximumPosition(benchmark::State& state) {
  SetExerciseFloatingPointEnvironment();
  FocalLength = *Narrow(0.3L);
  std::size_t filter = 1;
  std::uint16_t order = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(MaximumPosition(SpectralLines[filter].Lambda2, order));
    filter = filter % 6 + 1;
    order = static_cast<std::uint16_t>(order % 3 + 1);
  }
  FocalLength = Real6{};
}
BENCHMARK(BM_MaximumPosition);

void BM_Narrow(benchmark::State& state) {
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> distribution(-1e3, 1e3);
  std::vector<HardwareExtended> values(1024);
  for (auto& value : values) value = distribution(random);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Narrow(values[i]));
    i = (i + 1) % values.size();
  }
}
BENCHMARK(BM_Narrow);

void BM_TextToReal(benchmark::State& state) {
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
  constexpr std::array<std::string_view, 3> kTexts = {"1", "2147483647", "$FFFFFFFF"};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TextToInteger(kTexts[i]));
    i = (i + 1) % kTexts.size();
  }
}
BENCHMARK(BM_TextToInteger);

void BM_RealToText(benchmark::State& state) {
  const HardwareExtended value = 5.4506543907L;
  for (auto _ : state) benchmark::DoNotOptimize(RealToText(value, 5, 3));
}
BENCHMARK(BM_RealToText);

void BM_RealToTextLargest(benchmark::State& state) {
  const HardwareExtended value = 1e4932L;
  for (auto _ : state) benchmark::DoNotOptimize(RealToText(value, 5, 3));
}
BENCHMARK(BM_RealToTextLargest);

}  // namespace
}  // namespace grating

BENCHMARK_MAIN();
