// SPDX-License-Identifier: MIT
// Encoding the exercise's pictures for the terminal: sixel and kitty graphics, at their own size
// and at the largest scale (12, 7680x5760), with the encoded size in bytes as a counter.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/terminal_image/kitty_encoder.h"
#include "platform/terminal_image/sixel_encoder.h"
#include "terminal_image_frames.h"

namespace grating {
namespace {

// Both pictures are built on the first call and kept for the whole process. The benchmarks call
// this before their timed loops, so building a picture is never counted as encoding. The index is
// not checked: only 0 (overview) and 1 (green filter) are valid.
const exercise_pictures::ExercisePicture& Picture(int index) {
  static const exercise_pictures::ExercisePicture pictures[] = {
      exercise_pictures::Overview(GRATING_DRIVER_DIRECTORY),
      exercise_pictures::GreenFilter(GRATING_DRIVER_DIRECTORY),
  };
  return pictures[index];
}

void BM_EncodeSixel(benchmark::State& state) {
  const auto& picture = Picture(static_cast<int>(state.range(0)));
  const int scale = static_cast<int>(state.range(1));
  state.SetLabel(picture.name + " x" + std::to_string(scale));
  std::size_t size = 0;
  // Timing covers just this loop; each pass encodes afresh into a new string, so allocating and
  // freeing it count too.
  for (auto _ : state) {
    const std::string encoded =
        EncodeSixel(picture.frame, picture.palette, kScreenWidth, kScreenHeight, scale);
    size = encoded.size();
    benchmark::DoNotOptimize(encoded.data());
  }
  // A plain counter, reported as it stands: the size from the last pass, neither summed nor
  // divided by time.
  state.counters["bytes"] = static_cast<double>(size);
}
// The product gives four runs: each picture at scale 1 and at 12.
BENCHMARK(BM_EncodeSixel)->ArgsProduct({{0, 1}, {1, 12}})->Unit(benchmark::kMillisecond);

void BM_EncodeKitty(benchmark::State& state) {
  const auto& picture = Picture(static_cast<int>(state.range(0)));
  const int scale = static_cast<int>(state.range(1));
  state.SetLabel(picture.name + " x" + std::to_string(scale));
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string encoded = EncodeKitty(picture.frame, picture.palette, {1, 0, 0, scale});
    size = encoded.size();
    benchmark::DoNotOptimize(encoded.data());
  }
  state.counters["bytes"] = static_cast<double>(size);
}
// The same pairs as for sixel, so the rows compare one to one.
BENCHMARK(BM_EncodeKitty)->ArgsProduct({{0, 1}, {1, 12}})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace grating

BENCHMARK_MAIN();
