// SPDX-License-Identifier: MIT
// Encoding the exercise's pictures for the terminal: sixel and kitty graphics, with the encoded
// size in bytes as a counter.
#include <benchmark/benchmark.h>

#include "platform/terminal_image/kitty_encoder.h"
#include "platform/terminal_image/sixel_encoder.h"
#include "terminal_image_frames.h"

namespace grating {
namespace {

const exercise_pictures::ExercisePicture& Picture(int index) {
  // Both pictures are built on the first call, whichever index is asked for, and kept for later
  // calls. The benchmarks call this before their timed loops, so that work stays out of the
  // figures.
  static const exercise_pictures::ExercisePicture pictures[] = {
      exercise_pictures::Overview(GRATING_DRIVER_DIRECTORY),
      exercise_pictures::GreenFilter(GRATING_DRIVER_DIRECTORY),
  };
  return pictures[index];
}

void BM_EncodeSixel(benchmark::State& state) {
  const auto& picture = Picture(static_cast<int>(state.range(0)));
  state.SetLabel(picture.name);
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string encoded = EncodeSixel(picture.frame, picture.palette);
    size = encoded.size();
    benchmark::DoNotOptimize(encoded.data());
  }
  // A plain counter is reported as it stands, not divided by time or iterations.
  state.counters["bytes"] = static_cast<double>(size);
}
// The arguments index the array in Picture and must stay within it: 0 is the overview, 1 the green
// filter.
BENCHMARK(BM_EncodeSixel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EncodeKitty(benchmark::State& state) {
  const auto& picture = Picture(static_cast<int>(state.range(0)));
  state.SetLabel(picture.name);
  // Lives outside the loop because each encoded string is destroyed at the end of its pass.
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string encoded = EncodeKitty(picture.frame, picture.palette, {});
    size = encoded.size();
    benchmark::DoNotOptimize(encoded.data());
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_EncodeKitty)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace grating

BENCHMARK_MAIN();
