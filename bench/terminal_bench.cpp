// SPDX-License-Identifier: MIT
// Whole-process figures of the exercise in a pseudo-terminal:
//   - the time from start to the first prompt on the screen, beside the time a bare program takes
//     to write one line, both measured in the same run; the ratio is the figure;
//   - the CPU time the exercise uses while it waits 5 s at the focal length prompt (and, when Xvfb
//     is there, while the overview picture waits for Enter in its window).
// Usage: terminal_bench [runs]   (20 runs by default)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/expected_texts.h"
#include "support/process_probe.h"
#include "support/pty_session.h"

namespace {

using namespace grating::e2e;
using Clock = std::chrono::steady_clock;

constexpr const char* kPrompt = grating::expected::kFocalLengthPrompt.data();

PtyOptions Options(const char* program, const std::optional<std::string>& display) {
  PtyOptions options;
  options.command = {program};
  options.working_directory = GRATING_BUILD_FOLDER;
  if (display) options.environment = {{"DISPLAY", *display}};
  return options;
}

// Milliseconds from the start of the program until `text` is on the screen.
double TimeToText(const char* program, const char* text, const std::optional<std::string>& display) {
  const Clock::time_point start = Clock::now();
  PtySession session(Options(program, display));
  if (!session.WaitForText(text)) {
    std::fprintf(stderr, "no \"%s\" from %s\n", text, program);
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void StartUp(int runs, const std::optional<std::string>& display, const char* label) {
  std::vector<double> exercise;
  std::vector<double> bare;
  for (int run = 0; run < runs; ++run) {
    exercise.push_back(TimeToText(GRATING_PROGRAM, kPrompt, display));
    bare.push_back(TimeToText(GRATING_BARE_PROGRAM, "ready", display));
  }
  const double exercise_ms = Median(exercise);
  const double bare_ms = Median(bare);
  std::printf("start to first prompt, %s: exercise %.2f ms, bare program %.2f ms, ratio %.2f "
              "(medians of %d runs)\n",
              label, exercise_ms, bare_ms, exercise_ms / bare_ms, runs);
}

void CpuWhileWaiting(const std::optional<std::string>& display, bool in_picture) {
  PtySession session(Options(GRATING_PROGRAM, display));
  if (!session.WaitForText(kPrompt)) std::exit(1);
  if (in_picture) {
    session.Type("0.3\r");
    session.ReadFor(std::chrono::milliseconds(1000));  // the window opens and shows the picture
  }
  const auto before = CpuTicks(session.pid());
  const Clock::time_point start = Clock::now();
  session.ReadFor(std::chrono::milliseconds(5000));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const auto after = CpuTicks(session.pid());
  if (!before || !after) {
    std::fprintf(stderr, "the program has ended while it should wait\n");
    std::exit(1);
  }
  const long long used = *after - *before;
  const double tick_ms = 1000.0 / static_cast<double>(ClockTicksPerSecond());
  std::printf("CPU while waiting %.1f s %s: %lld ticks (%.0f ms, %.2f %%)\n", seconds,
              in_picture ? "at the overview picture (window)" : "at the focal length prompt",
              used, static_cast<double>(used) * tick_ms,
              100.0 * static_cast<double>(used) * tick_ms / (seconds * 1000.0));
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  StartUp(runs, std::nullopt, "no display");
  CpuWhileWaiting(std::nullopt, false);
  std::optional<XvfbServer> xvfb = XvfbServer::Start();
  if (!xvfb) {
    std::printf("Xvfb is not available: no figures with a display\n");
    return 0;
  }
  StartUp(runs, xvfb->display(), "with a display");
  CpuWhileWaiting(xvfb->display(), true);
  return 0;
}
