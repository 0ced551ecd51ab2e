// SPDX-License-Identifier: MIT
// The time from the break key (Ctrl-C typed at the terminal) to the program's end while a picture
// at the largest scale (7680x5760) goes out, in a pseudo-terminal that plays a kitty or a sixel
// terminal of 5000x2000 cells and 65535x65535 pixels: typed as the picture's first bytes arrive,
// with the terminal reading the rest, and with the terminal reading nothing more (the output
// stalls once the terminal's buffer is full). Also the program's peak memory with the whole
// picture out. Medians and maxima; the aim is an end within 500 ms.
//
//   huge_picture_break_bench [runs]   (15 runs by default)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal_image/terminal_probe.h"
#include "support/expected_texts.h"
#include "support/process_probe.h"
#include "support/pty_session.h"

namespace {

using namespace grating::e2e;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kPrompt = grating::expected::kFocalLengthPrompt.data();

enum class Terminal { kKitty, kSixel };
enum class Moment { kTerminalReads, kTerminalStalls, kWholePictureOut };

PtyOptions HugeTerminal() {
  PtyOptions options;
  options.command = {GRATING_PROGRAM};
  options.working_directory = GRATING_BUILD_FOLDER;
  options.columns = 5000;
  options.rows = 2000;
  options.width_pixels = 65535;
  options.height_pixels = 65535;
  options.answer_queries = false;
  return options;
}

// Whether the process has ended (a zombie not yet reaped, or gone).
bool Ended(pid_t pid) {
  const auto fields = StatFields(pid);
  return !fields || fields->empty() || (*fields)[0] == "Z";
}

std::optional<long> PeakMemoryKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return std::nullopt;
}

// Milliseconds from Ctrl-C to the end (or, for kWholePictureOut, the peak memory in kB), or
// nothing when the run went wrong.
std::optional<double> OneRun(Terminal terminal, Moment moment) {
  PtySession session(HugeTerminal());
  if (!session.WaitForOutput(kPrompt, 20s) || !session.WaitForOutput("\x1b[c", 20s))
    return std::nullopt;
  session.Type(terminal == Terminal::kKitty
                   ? "\x1b_Gi=" + std::to_string(grating::kProbeImageId) + ";OK\x1b\\\x1b[?62;22c"
                   : std::string("\x1b[?63;4;22c"));
  session.Type("0.3\r");
  const std::string start = terminal == Terminal::kKitty ? "\x1b_Ga=T,f=24,o=z,s=7680,v=5760,"
                                                         : "\x1bP9;1;0q\"1;1;7680;5760#";
  if (!session.WaitForOutput(start, 60s)) return std::nullopt;
  if (moment == Moment::kWholePictureOut) {
    const std::size_t at = session.output().find(start);
    if (!session.WaitUntil(
            [&](const VirtualTerminal&) {
              return session.output().find("\x1b\\\x1b[H", at) != std::string::npos;
            },
            60s)) {
      return std::nullopt;
    }
    const auto peak = PeakMemoryKilobytes(session.pid());
    session.Type("\x03");
    if (session.WaitForExit(20s) != 255 || !peak) return std::nullopt;
    return static_cast<double>(*peak);
  }
  const Clock::time_point typed = Clock::now();
  session.Type("\x03");
  if (moment == Moment::kTerminalStalls) {
    while (!Ended(session.pid()) && Clock::now() - typed < 20s)
      std::this_thread::sleep_for(200us);
  } else {
    while (!Ended(session.pid()) && Clock::now() - typed < 20s) session.ReadFor(1ms);
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - typed).count();
  if (session.WaitForExit(20s) != 255) return std::nullopt;
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  struct Row {
    const char* what;
    Terminal terminal;
    Moment moment;
  };
  const Row rows[] = {
      {"kitty, Ctrl-C at the picture's start, the terminal reads", Terminal::kKitty,
       Moment::kTerminalReads},
      {"kitty, Ctrl-C at the picture's start, the terminal reads no more", Terminal::kKitty,
       Moment::kTerminalStalls},
      {"sixel, Ctrl-C at the picture's start, the terminal reads", Terminal::kSixel,
       Moment::kTerminalReads},
      {"sixel, Ctrl-C at the picture's start, the terminal reads no more", Terminal::kSixel,
       Moment::kTerminalStalls},
  };
  std::printf("| Ctrl-C to the end, 7680x5760 picture (exit 255) | median | max | runs |\n");
  std::printf("|---|---|---|---|\n");
  for (const Row& row : rows) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
      const auto ms = OneRun(row.terminal, row.moment);
      if (!ms) {
        std::printf("%s: a run went wrong\n", row.what);
        return 1;
      }
      times.push_back(*ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("| %-58s | %7.2f ms | %7.2f ms | %d |\n", row.what, times[times.size() / 2],
                times.back(), runs);
  }
  for (const Terminal terminal : {Terminal::kKitty, Terminal::kSixel}) {
    const auto peak = OneRun(terminal, Moment::kWholePictureOut);
    if (!peak) {
      std::printf("the whole picture did not go out\n");
      return 1;
    }
    std::printf("peak memory with the whole %s picture out: %.0f kB\n",
                terminal == Terminal::kKitty ? "kitty" : "sixel", *peak);
  }
  return 0;
}
