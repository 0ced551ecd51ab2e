// SPDX-License-Identifier: MIT
// What a long paste costs the exercise at every kind of wait: a text of N digits and a line end,
// typed in one go (a paste), at the focal length prompt (a line read), at the key wait after its
// refusal (a key read, the rest going to the next line read), with a picture open in a window on
// a virtual X server and inside the terminal (sixel), and through a pipe instead of a terminal.
// Each row gives the time from the first byte to the dialogue's answer (the refusal, or the
// filter menu after the picture), the program's CPU time in it, and both per megabyte of input.
// Usage: paste_bench [kilobytes]   (1024 by default)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "support/expected_texts.h"
#include "support/process_probe.h"
#include "support/pty_session.h"

namespace {

using namespace grating::e2e;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kPrompt = grating::expected::kFocalLengthPrompt.data();
constexpr const char* kRefusal = grating::expected::kFocalLengthRefusal.data();
constexpr const char* kMenu = "6-красный";
constexpr std::chrono::milliseconds kRowTimeout = 900s;

std::size_t paste_bytes = 1024 * 1024;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

void Report(const char* wait, double seconds, std::optional<double> cpu_seconds) {
  const double per_megabyte = (1024.0 * 1024.0) / static_cast<double>(paste_bytes);
  if (cpu_seconds) {
    std::printf("| %-40s | %8.3f s | %8.3f s CPU | %8.3f s/MB | %8.3f s CPU/MB |\n", wait, seconds,
                *cpu_seconds, seconds * per_megabyte, *cpu_seconds * per_megabyte);
  } else {
    std::printf("| %-40s | %8.3f s |              | %8.3f s/MB |                 |\n", wait,
                seconds, seconds * per_megabyte);
  }
  std::fflush(stdout);
}

[[noreturn]] void Fail(PtySession& session, const char* what) {
  std::fprintf(stderr, "%s:\n%s\n", what, session.screen().Text().c_str());
  std::exit(1);
}

void Expect(PtySession& session, const char* text) {
  if (!session.WaitForText(text, 20s)) Fail(session, text);
}

// Pastes the digits and a line end and waits until `answer` appears in the output after them.
void PasteAndMeasure(PtySession& session, const char* wait, const char* answer) {
  session.ReadFor(300ms);  // whatever the program does on entering the wait is done
  const std::size_t from = session.output().size();
  const auto ticks_before = CpuTicks(session.pid());
  const Clock::time_point start = Clock::now();
  if (!session.Paste(std::string(paste_bytes, '1') + "\r", kRowTimeout)) {
    Fail(session, "the paste was not taken in time");
  }
  const bool answered = session.WaitUntil(
      [&](const VirtualTerminal&) {
        return session.output().find(answer, from) != std::string::npos;
      },
      kRowTimeout);
  const double seconds = Seconds(Clock::now() - start);
  if (!answered) Fail(session, "no answer to the paste");
  const auto ticks_after = CpuTicks(session.pid());
  std::optional<double> cpu;
  if (ticks_before && ticks_after) {
    cpu = static_cast<double>(*ticks_after - *ticks_before) /
          static_cast<double>(ClockTicksPerSecond());
  }
  Report(wait, seconds, cpu);
}

PtyOptions ProgramOptions() {
  PtyOptions options;
  options.command = {GRATING_PROGRAM};
  options.working_directory = GRATING_BUILD_FOLDER;
  return options;
}

void AtTheTerminalsWaits() {
  PtySession session(ProgramOptions());
  Expect(session, kPrompt);
  PasteAndMeasure(session, "pty, line read: the focal length prompt", kRefusal);
  PasteAndMeasure(session, "pty, key read: after the refusal", kRefusal);
}

void WithAWindow(const std::string& display) {
  PtyOptions options = ProgramOptions();
  options.environment = {{"DISPLAY", display}};
  PtySession session(options);
  Expect(session, kPrompt);
  session.Type("0.3\r");
  session.ReadFor(1000ms);  // the window opens
  PasteAndMeasure(session, "pty, picture in a window: the overview", kMenu);
}

void InsideTheTerminal() {
  PtyOptions options = ProgramOptions();
  UseSixelTerminal(options);
  PtySession session(options);
  Expect(session, kPrompt);
  session.Type("0.3\r");
  if (!session.WaitForOutput("\x1bP")) Fail(session, "no sixel picture");
  PasteAndMeasure(session, "pty, picture in the terminal (sixel)", kMenu);
}

// Through a pipe the program refuses the line and ends at the end of its input, at the key wait.
void ThroughAPipe() {
  const Clock::time_point start = Clock::now();
  const ProcessResult result = RunWithoutTerminal(
      {GRATING_PROGRAM}, std::string(paste_bytes, '1') + "\n", GRATING_BUILD_FOLDER, kRowTimeout);
  const double seconds = Seconds(Clock::now() - start);
  if (result.exit_code != 255 || result.output.find(kRefusal) == std::string::npos) {
    std::fprintf(stderr, "the piped run did not end as expected:\n%s\n", result.output.c_str());
    std::exit(1);
  }
  Report("pipe, line read to the end of input", seconds, std::nullopt);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) paste_bytes = static_cast<std::size_t>(std::max(1, std::atoi(argv[1]))) * 1024;
  std::printf("%zu bytes pasted\n| wait | time | CPU | time per MB | CPU per MB |\n", paste_bytes);
  AtTheTerminalsWaits();
  std::optional<XvfbServer> xvfb = XvfbServer::Start();
  if (xvfb) {
    WithAWindow(xvfb->display());
  } else {
    std::printf("Xvfb is not available: no figures with a window\n");
  }
  InsideTheTerminal();
  ThroughAPipe();
  return 0;
}
