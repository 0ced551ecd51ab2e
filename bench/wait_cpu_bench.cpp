// SPDX-License-Identifier: MIT
// What the exercise costs while it waits for the student: CPU ticks (utime + stime of the whole
// process, /proc/<pid>/stat) and wake-ups (context switches of all its threads,
// /proc/<pid>/task/*/status) over 5 s at every kind of wait: a line read, a key read, a picture
// in a window on a virtual X server, and a picture inside the terminal (sixel). A program that
// waits without polling shows 0 ticks and a handful of wake-ups.
// Usage: wait_cpu_bench [seconds]   (5 by default)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/expected_texts.h"
#include "support/process_probe.h"
#include "support/pty_session.h"

namespace {

using namespace grating::e2e;
using namespace std::chrono_literals;

constexpr const char* kPrompt = grating::expected::kFocalLengthPrompt.data();
constexpr const char* kRefusal = grating::expected::kFocalLengthRefusal.data();
constexpr const char* kMenu = "6-красный";
constexpr const char* kQuestion = grating::expected::kPictureQuestion.data();
constexpr const char* kOrderPrompt = grating::expected::kOrderPrompt.data();
constexpr const char* kExitQuestion = grating::expected::kExitQuestion.data();

// Context switches of every thread of the process so far.
long long WakeUps(pid_t pid) {
  long long total = 0;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("voluntary_ctxt_switches:") ||
          line.starts_with("nonvoluntary_ctxt_switches:")) {
        total += std::atoll(line.c_str() + line.find(':') + 1);
      }
    }
  }
  return total;
}

int Threads(pid_t pid) {
  std::error_code error;
  int count = 0;
  for ([[maybe_unused]] const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    ++count;
  }
  return count;
}

void Measure(PtySession& session, const char* wait, std::chrono::milliseconds duration) {
  session.ReadFor(500ms);  // whatever the program does on entering the wait is done
  const pid_t pid = session.pid();
  const auto ticks_before = CpuTicks(pid);
  const long long wake_ups_before = WakeUps(pid);
  const auto start = std::chrono::steady_clock::now();
  session.ReadFor(duration);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto ticks_after = CpuTicks(pid);
  const long long wake_ups = WakeUps(pid) - wake_ups_before;
  if (!ticks_before || !ticks_after || !session.running()) {
    std::printf("| %-48s | the program has ended |\n", wait);
    std::exit(1);
  }
  const long long ticks = *ticks_after - *ticks_before;
  std::printf("| %-48s | %5.1f s | %5lld ticks (%6.1f ms) | %6lld wake-ups | %2d threads |\n", wait,
              seconds, ticks,
              1000.0 * static_cast<double>(ticks) / static_cast<double>(ClockTicksPerSecond()),
              wake_ups, Threads(pid));
}

void Expect(PtySession& session, const char* text) {
  if (!session.WaitForText(text, 20s)) {
    std::fprintf(stderr, "no \"%s\" on the screen:\n%s\n", text, session.screen().Text().c_str());
    std::exit(1);
  }
}

void WithWindow(const std::string& display, std::chrono::milliseconds duration) {
  PtyOptions options;
  options.command = {GRATING_PROGRAM};
  options.working_directory = GRATING_BUILD_FOLDER;
  options.environment = {{"DISPLAY", display}};
  PtySession session(options);
  Expect(session, kPrompt);
  Measure(session, "line read: the focal length prompt", duration);
  session.Type("7\r");
  Expect(session, kRefusal);
  Measure(session, "key read: after the focal length refusal", duration);
  session.Type("x0.3\r");
  session.ReadFor(1000ms);  // the window opens
  Measure(session, "picture in a window: the overview", duration);
  session.Type("\r");
  Expect(session, kMenu);
  Measure(session, "line read: the filter menu", duration);
  session.Type("4\r");
  session.ReadFor(1000ms);
  Measure(session, "picture in a window: the green filter", duration);
  session.Type("\r");
  Expect(session, kQuestion);
  Measure(session, "key read: the question after a picture", duration);
  session.Type("q");
  Expect(session, kOrderPrompt);
  session.Type("1\r0.0329\r");
  Expect(session, kExitQuestion);
  Measure(session, "key read: the calculator's question", duration);
  session.Type("q");
  session.WaitForExit();
}

void InTerminal(std::chrono::milliseconds duration) {
  PtyOptions options;
  options.command = {GRATING_PROGRAM};
  options.working_directory = GRATING_BUILD_FOLDER;
  UseSixelTerminal(options);
  PtySession session(options);
  Expect(session, kPrompt);
  session.Type("0.3\r");
  if (!session.WaitForOutput("\x1bP")) {
    std::fprintf(stderr, "no sixel picture\n");
    std::exit(1);
  }
  Measure(session, "picture in the terminal (sixel): the overview", duration);
  session.Type("\x03");
  session.WaitForExit();
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::chrono::milliseconds duration(seconds * 1000);
  std::printf("| wait | time | CPU | wake-ups | threads |\n");
  std::optional<XvfbServer> xvfb = XvfbServer::Start();
  if (xvfb) {
    WithWindow(xvfb->display(), duration);
  } else {
    std::printf("Xvfb is not available: no figures with a window\n");
  }
  InTerminal(duration);
  return 0;
}
