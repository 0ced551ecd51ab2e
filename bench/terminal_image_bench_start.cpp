// Start-up of the program in a pseudo-terminal up to its first prompt, by how the terminal answers
// the picture probe: at once without pictures, at once with sixel, or never (the probe's timeout).
//
//   terminal_image_bench_start [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pty_session.h"

int main(int argc, char** argv) {
  using namespace grating::e2e;
  using Clock = std::chrono::steady_clock;
  const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
  struct Terminal {
    const char* name;
    bool answers;
    const char* attributes;
  };
  const Terminal terminals[] = {
      {"answers, no pictures", true, "\x1b[?62;22c"},
      {"answers, sixel", true, "\x1b[?63;4;22c"},
      {"never answers", false, ""},
  };
  int status = 0;
  for (const Terminal& terminal : terminals) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
      PtyOptions options;
      options.command = {GRATING_PROGRAM};
      options.working_directory = GRATING_BUILD_FOLDER;
      options.answer_queries = terminal.answers;
      options.device_attributes = terminal.attributes;
      const auto started = Clock::now();
      PtySession session(options);
      if (!session.WaitForText("Введите фокусное расстояние линзы", milliseconds(5000))) {
        status = 1;
        continue;
      }
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    }
    if (times.empty()) continue;
    std::sort(times.begin(), times.end());
    std::printf("%-22s start to prompt: median %.1f ms, min %.1f, max %.1f (%zu runs)\n",
                terminal.name, times[times.size() / 2], times.front(), times.back(),
                times.size());
  }
  return status;
}
