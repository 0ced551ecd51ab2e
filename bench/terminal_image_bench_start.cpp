// SPDX-License-Identifier: MIT
// Start-up of the program in a pseudo-terminal up to its first prompt, by how the terminal answers
// the picture probe: at once without pictures, at once with sixel, or never (the probe's timeout);
// and, in the sixel terminal that answers at once, the time from the Enter after the focal length
// to the first byte of the picture.
//
//   terminal_image_bench_start [runs [build folder]]
//
// The build folder (by default this build's) holds the program and its driver file: another
// build's program is measured by the same harness.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/expected_texts.h"
#include "support/pty_session.h"

int main(int argc, char** argv) {
  using namespace grating::e2e;
  using Clock = std::chrono::steady_clock;
  const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
  const std::string folder = argc > 2 ? argv[2] : GRATING_BUILD_FOLDER;
  const std::string program = folder + "/grating";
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
  const auto report = [](const char* name, const char* what, std::vector<double>& times) {
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    std::printf("%-22s %s: median %.1f ms, min %.1f, max %.1f (%zu runs)\n", name, what,
                times[times.size() / 2], times.front(), times.back(), times.size());
  };
  for (const Terminal& terminal : terminals) {
    std::vector<double> times;
    std::vector<double> to_picture;
    for (int run = 0; run < runs; ++run) {
      PtyOptions options;
      options.command = {program};
      options.working_directory = folder;
      if (terminal.answers) UseSixelTerminal(options);
      options.answer_queries = terminal.answers;
      options.device_attributes = terminal.attributes;
      const auto started = Clock::now();
      PtySession session(options);
      if (!session.WaitForText(grating::expected::kFocalLengthPrompt, milliseconds(5000))) {
        status = 1;
        continue;
      }
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
      if (std::string_view(terminal.attributes) != "\x1b[?63;4;22c") continue;
      // The student reads the prompt before typing, as the start-up's probe may still be asked.
      session.ReadFor(milliseconds(100));
      session.Type("0.3\r");
      const auto entered = Clock::now();
      if (!session.WaitForOutput("\x1bP9;1;0q", milliseconds(5000))) {
        status = 1;
        continue;
      }
      to_picture.push_back(
          std::chrono::duration<double, std::milli>(Clock::now() - entered).count());
    }
    report(terminal.name, "start to prompt", times);
    report(terminal.name, "Enter to the picture", to_picture);
  }
  return status;
}
