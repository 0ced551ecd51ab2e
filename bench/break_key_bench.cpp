// SPDX-License-Identifier: MIT
// The time from the break key (Ctrl-C typed at the terminal) to the program's end, in a
// pseudo-terminal with a virtual X server of the benchmark's own, at three moments of the window:
//   - while it opens on a display that never answers (a listener that accepts and says nothing),
//   - while the picture is shown on an X server that has then been stopped (SIGSTOP),
//   - while the picture is shown and the window works.
// The program is run by a shell in its process group that traps SIGINT, as make runs it; a run
// counts only when it ends with 255 and the shell heard nothing. Medians and maxima.
//
//   break_key_bench [runs]   (15 runs by default)
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/display_port.h"
#include "support/expected_texts.h"
#include "support/pty_session.h"
#include "support/window_x11.h"

namespace {

using namespace grating::e2e;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kPrompt = grating::expected::kFocalLengthPrompt.data();
constexpr const char* kShellInterrupted = "shell-caught-SIGINT";

enum class Moment { kOpeningOnASilentDisplay, kShownOnAStoppedServer, kShownAndWorking };

// Milliseconds from Ctrl-C to the program's end, or nothing when the run went wrong.
std::optional<double> OneRun(Moment moment) {
  std::optional<XvfbServer> server;
  std::optional<DisplayPort> silent;  // listens and never answers
  std::string display;
  if (moment == Moment::kOpeningOnASilentDisplay) {
    silent.emplace(true);
    display = silent->display();
  } else {
    auto started = XvfbServer::Start(20s);
    if (!started) return std::nullopt;
    server.emplace(std::move(*started));
    display = server->display();
  }
  PtyOptions options;
  options.command = {"/bin/bash", "-c",
                     std::string("trap 'echo ") + kShellInterrupted + "' INT; " + GRATING_PROGRAM +
                         "; echo \"exit-code=$?\""};
  options.working_directory = GRATING_BUILD_FOLDER;
  options.environment = {{"DISPLAY", display}};
  PtySession session(options);
  if (!session.WaitForText(kPrompt, 20s)) return std::nullopt;
  session.Type("0.3\r");
  if (moment == Moment::kOpeningOnASilentDisplay) {
    session.ReadFor(300ms);
  } else {
    XClient x(display);
    const auto window = x.WaitForWindow(20s);
    if (!window) return std::nullopt;
    session.ReadFor(200ms);
    x.Disconnect();
    if (moment == Moment::kShownOnAStoppedServer) {
      kill(server->pid(), SIGSTOP);
      std::this_thread::sleep_for(100ms);
    }
  }
  const Clock::time_point start = Clock::now();
  session.Type("\x03");
  const bool ended = session.WaitForText("exit-code=", 20s);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (server) kill(server->pid(), SIGCONT);
  session.WaitForExit(5s);
  if (!ended || !session.screen().Contains("exit-code=255") ||
      session.output().find(kShellInterrupted) != std::string::npos) {
    return std::nullopt;
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  struct Row {
    const char* what;
    Moment moment;
  };
  const Row rows[] = {
      {"while the window opens on a display that never answers", Moment::kOpeningOnASilentDisplay},
      {"with the picture shown on a stopped X server", Moment::kShownOnAStoppedServer},
      {"with the picture shown, the window working", Moment::kShownAndWorking},
  };
  std::printf("| Ctrl-C to the end (exit 255, the shell given no signal) | median | max | runs |\n");
  std::printf("|---|---|---|---|\n");
  for (const Row& row : rows) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
      const auto ms = OneRun(row.moment);
      if (!ms) {
        std::printf("%s: a run went wrong\n", row.what);
        return 1;
      }
      times.push_back(*ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("| %-56s | %7.2f ms | %7.2f ms | %d |\n", row.what, times[times.size() / 2],
                times.back(), runs);
  }
  return 0;
}
