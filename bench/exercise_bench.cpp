// SPDX-License-Identifier: MIT
// The exercise's own computations end to end on the fake console and display: one pass of the
// wavelength calculator (two entries, the result line, the key) and drawing the overview.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "dialogs/dialogs.h"
#include "optics/apparatus.h"
#include "platform/graphics/graph.h"
#include "screens/pictures.h"
#include "support/fake_console.h"
#include "support/fake_display.h"

namespace grating {
namespace {

constexpr Real6 kFocalLength030{{0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19}};  // nearest to 0.3

void BM_CalculatorPass(benchmark::State& state) {
  FocalLength = kFocalLength030;
  for (auto _ : state) {
    FakeConsole console;
    UseFakeConsole(console);
    console.Type("1\r0.0329\rq");
    MeasureWavelength();
    benchmark::DoNotOptimize(console.screen());
  }
  FocalLength = Real6{};
}
BENCHMARK(BM_CalculatorPass)->Unit(benchmark::kMicrosecond);

void BM_DrawOverview(benchmark::State& state) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(GRATING_DRIVER_DIRECTORY);
  FocalLength = kFocalLength030;
  FakeConsole console;
  UseFakeConsole(console);
  for (auto _ : state) {
    PrepareGraphics(std::make_unique<FakeDisplay>());
    console.Type("\r");
    ShowAllFilters();
  }
  FocalLength = Real6{};
  std::filesystem::current_path(before);
}
BENCHMARK(BM_DrawOverview)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace grating

BENCHMARK_MAIN();
