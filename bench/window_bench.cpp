// SPDX-License-Identifier: MIT
// What the picture window costs, on a virtual X server of the benchmark's own (Xvfb):
//  - the time from InitGraph to the first frame on the screen, and the peak memory (VmHWM, summed
//    with the window program it starts) of a process that shows one picture, each beside a bare SDL window with a software renderer
//    opened the same way in the same run (fresh processes, alternating; medians). The picture's
//    process links no SDL, as the program does not: its time includes starting the window program
//    with SDL2 and its libraries, while the bare program has SDL2 loaded before its clock starts;
//  - the CPU time the program uses while a picture waits 5 s for Enter.
//
//   window_bench [samples]
//
// The samples are window_bench_grating and window_bench_bare; each prints the monotonic clock at
// its start, and this process watches the server until the frame's corner shows.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/expected_texts.h"
#include "support/pty_session.h"
#include "support/window_x11.h"

extern char** environ;

namespace {

using namespace grating::e2e;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint32_t kBrown = 0xAA5500;

// A field of the process's status file in kB (VmHWM) or as a count.
long StatusField(const std::string& pid, const std::string& name) {
  std::ifstream status("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
  }
  return -1;
}

// VmHWM in kB summed over a process and its children.
long PeakOfProcessAndChildren(pid_t pid) {
  long sum = StatusField(std::to_string(pid), "VmHWM");
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (StatusField(name, "PPid") == pid) sum += StatusField(name, "VmHWM");
  }
  return sum;
}

// CPU time of a process (user and system) in nanoseconds, from the scheduler's account.
std::optional<long long> CpuTimeNs(pid_t pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  long long run_ns = 0;
  if (schedstat >> run_ns) return run_ns;
  return std::nullopt;
}

// Polls the server, over a connection of its own, until a window (of `pid`, when given) shows
// the colour at (x, y).
bool WaitUntilShown(XClient& x, int window_x, int window_y, std::uint32_t colour,
                    std::optional<pid_t> pid = std::nullopt) {
  const auto deadline = Clock::now() + 20s;
  while (Clock::now() < deadline) {
    if (const auto window = x.FindWindow()) {
      if ((!pid || x.WindowProcess(*window) == pid) &&
          x.PixelAt(*window, window_x, window_y) == colour) {
        return true;
      }
    }
    std::this_thread::sleep_for(200us);
  }
  return false;
}

// A line from `descriptor` within the timeout.
std::optional<std::string> ReadLine(int descriptor, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::string line;
  while (Clock::now() < deadline) {
    pollfd readable{descriptor, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (poll(&readable, 1, static_cast<int>(std::max<long long>(1, left.count()))) <= 0) continue;
    char byte = 0;
    if (read(descriptor, &byte, 1) != 1) return std::nullopt;
    if (byte == '\n') return line;
    line += byte;
  }
  return std::nullopt;
}

struct Sample {
  double ms;
  long peak_kb;
};

// One sample: the program `path` on `display`, from its start line to the frame on the server.
std::optional<Sample> RunSample(const char* path, XClient& x, const std::string& display) {
  int to_child[2];
  int from_child[2];
  if (pipe2(to_child, O_CLOEXEC) != 0) return std::nullopt;
  if (pipe2(from_child, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
  std::vector<std::string> environment = {"DISPLAY=" + display};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::string(*variable).rfind("DISPLAY=", 0) != 0) environment.emplace_back(*variable);
  }
  std::vector<char*> environment_pointers;
  for (std::string& variable : environment) environment_pointers.push_back(variable.data());
  environment_pointers.push_back(nullptr);
  char* argv[] = {const_cast<char*>(path), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, path, &actions, nullptr, argv, environment_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  close(to_child[0]);
  close(from_child[1]);
  std::optional<Sample> sample;
  if (spawned == 0) {
    const auto start_line = ReadLine(from_child[0], 20s);
    // The picture's window is the window program's, a child of the sample.
    if (start_line && WaitUntilShown(x, 90, 100, kBrown)) {
      const auto shown = Clock::now();
      const long long start_ns = std::atoll(start_line->c_str());
      const long long shown_ns =
          std::chrono::duration_cast<std::chrono::nanoseconds>(shown.time_since_epoch()).count();
      sample = Sample{static_cast<double>(shown_ns - start_ns) / 1e6, PeakOfProcessAndChildren(pid)};
    }
  }
  close(to_child[1]);  // the sample ends its picture and exits
  close(from_child[0]);
  if (spawned != 0 || WaitForChild(pid, 10s) != 0) return std::nullopt;
  return sample;
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The program itself in a pseudo-terminal, its overview waiting for Enter for 5 s.
void MeasureIdle(const std::string& display) {
  PtyOptions options;
  options.command = {GRATING_PROGRAM};
  options.working_directory = GRATING_BUILD_FOLDER;
  options.environment.emplace_back("DISPLAY", display);
  PtySession session(options);
  XClient x(display);
  if (!session.WaitForText(grating::expected::kFocalLengthPrompt, 20s)) {
    std::printf("idle: the program did not ask for the focal length\n");
    return;
  }
  session.Type("0.3\r");
  if (!WaitUntilShown(x, 90, 100, kBrown)) {
    std::printf("idle: no picture\n");
    return;
  }
  const auto window = x.FindWindow();
  const auto window_pid = window ? x.WindowProcess(*window) : std::nullopt;
  if (!window_pid) return;
  std::this_thread::sleep_for(200ms);  // let the first presentation settle
  // The program and the window program that shows its picture.
  const pid_t processes[] = {session.pid(), *window_pid};
  const auto cpu = [&] {
    long long sum = 0;
    for (const pid_t pid : processes) sum += CpuTimeNs(pid).value_or(0);
    return sum;
  };
  const auto switches = [&] {
    long sum = 0;
    for (const pid_t pid : processes) {
      sum += StatusField(std::to_string(pid), "voluntary_ctxt_switches");
    }
    return sum;
  };
  const long long cpu_before = cpu();
  const long switches_before = switches();
  std::this_thread::sleep_for(5s);
  const long long cpu_after = cpu();
  const long switches_after = switches();
  std::printf("idle: CPU time of the program and its window program while the overview waits 5 s"
              " for Enter: %.3f ms (%ld wake-ups); %.1f ms from the start to the picture\n",
              static_cast<double>(cpu_after - cpu_before) / 1e6, switches_after - switches_before,
              static_cast<double>(cpu_before) / 1e6);
  x.PressKeys(*window, {"Return"});
}

int RunAll(int samples) {
  auto server = XvfbServer::Start(20s);
  if (!server) {
    std::printf("Xvfb did not start\n");
    return 1;
  }
  const std::string display = server->display();
  if (chdir(GRATING_BUILD_FOLDER) != 0) return 1;  // where the driver file lies
  XClient x(display);
  if (!x.connected()) return 1;

  std::vector<double> grating_ms, bare_ms;
  std::vector<long> grating_kb, bare_kb;
  for (int i = 0; i < samples; ++i) {
    const auto grating = RunSample(GRATING_BENCH_GRATING, x, display);
    const auto bare = RunSample(GRATING_BENCH_BARE, x, display);
    if (!grating || !bare) {
      std::printf("a sample failed\n");
      return 1;
    }
    grating_ms.push_back(grating->ms);
    grating_kb.push_back(grating->peak_kb);
    bare_ms.push_back(bare->ms);
    bare_kb.push_back(bare->peak_kb);
  }
  const double g_ms = Median(grating_ms), b_ms = Median(bare_ms);
  const long g_kb = Median(grating_kb), b_kb = Median(bare_kb);
  std::printf("first frame (InitGraph, in the bare program SDL_Init, to pixels on the server; the"
              " picture window loads SDL2 meanwhile), median of %d:\n",
              samples);
  std::printf("  picture window %8.2f ms   bare SDL window %8.2f ms   ratio %.2f\n", g_ms, b_ms,
              g_ms / b_ms);
  std::printf("peak memory (VmHWM), median of %d:\n", samples);
  std::printf("  picture window %8ld kB   bare SDL window %8ld kB   ratio %.2f\n", g_kb, b_kb,
              static_cast<double>(g_kb) / static_cast<double>(b_kb));
  MeasureIdle(display);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return RunAll(argc > 1 ? std::max(1, std::atoi(argv[1])) : 15);
}
