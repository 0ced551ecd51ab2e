// What the picture window costs, on a virtual X server of the benchmark's own (Xvfb):
//  - the time from InitGraph to the first frame on the screen, and the peak memory (VmHWM) of a
//    process that shows one picture, each beside a bare SDL window with a software renderer
//    opened the same way in the same run (fresh processes, alternating; medians);
//  - the CPU time the program uses while a picture waits 5 s for Enter.
//
//   window_bench [samples]        runs everything and prints the figures
//   window_bench first-frame grating|bare DISPLAY
//                                 one sample (run by the above): prints "<ms> <kB>"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "optics/float_environment.h"
#include "platform/adapter_detection.h"
#include "platform/console.h"
#include "platform/fake/fake_console.h"
#include "platform/graph.h"
#include "platform/graphics_adapter.h"
#include "pty_session.h"
#include "window_x11.h"

namespace {

using namespace grating;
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

// CPU time of a process (user and system) in nanoseconds, from the scheduler's account.
std::optional<long long> CpuTimeNs(pid_t pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  long long run_ns = 0;
  if (schedstat >> run_ns) return run_ns;
  return std::nullopt;
}

// Polls the server, over a connection of its own, until a window of this process shows the
// colour at (x, y).
bool WaitUntilShown(XClient& x, int window_x, int window_y, std::uint32_t colour) {
  const auto deadline = Clock::now() + 20s;
  while (Clock::now() < deadline) {
    if (const auto window = x.FindWindow()) {
      if (x.PixelAt(*window, window_x, window_y) == colour) return true;
    }
    std::this_thread::sleep_for(200us);
  }
  return false;
}

// One picture as the program shows it: InitGraph with detection, the frame and the slit drawn
// by the graphics services, shown by the window adapter.
int FirstFrameGrating(XClient& x) {
  SetExerciseFloatingPointEnvironment();
  FakeConsole console;
  StartConsole(console);
  PrepareGraphics(DetectGraphicsAdapter(console));
  SetPictureTitle("benchmark");

  const auto start = Clock::now();
  int driver = 0;
  int mode = 0;
  InitGraph(driver, mode, "");
  if (!GraphicsModeOpen()) return 1;
  SetColor(6);
  Rectangle(45, 50, 605, 280);
  SetFillStyle(1, 15);
  Bar(324, 53, 326, 277);
  PresentGraphics();
  // The frame's top-left corner, at the scale of a 1280x1024 screen.
  if (!WaitUntilShown(x, 90, 100, kBrown)) return 1;
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("%.3f %ld\n", ms, StatusField("self", "VmHWM"));
  CloseGraph();
  return 0;
}

// The same window opened the bare way: the same hints, size and flags, a software renderer,
// one cleared frame.
int FirstFrameBare(XClient& x) {
  const auto start = Clock::now();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Rect usable{0, 0, 640, 480};
  SDL_GetDisplayUsableBounds(0, &usable);
  const int scale = std::max(1, std::min(usable.w / 640, usable.h / 480));
  SDL_Window* window = SDL_CreateWindow("bare", usable.x, usable.y, 640 * scale, 480 * scale,
                                        SDL_WINDOW_RESIZABLE);
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (window == nullptr || renderer == nullptr) return 1;
  SDL_SetRenderDrawColor(renderer, 0xAA, 0x55, 0x00, 0xFF);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  if (!WaitUntilShown(x, 90, 100, kBrown)) return 1;
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("%.3f %ld\n", ms, StatusField("self", "VmHWM"));
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

struct Sample {
  double ms;
  long peak_kb;
};

std::optional<Sample> RunSample(const std::string& kind, const std::string& display) {
  std::string self(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size());
  if (length <= 0) return std::nullopt;
  self.resize(static_cast<std::size_t>(length));
  const std::string line = "DISPLAY=" + display + " " + ShellQuote(self) + " first-frame " +
                           kind + " " + display;
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  Sample sample{};
  const int got = std::fscanf(pipe, "%lf %ld", &sample.ms, &sample.peak_kb);
  const int status = pclose(pipe);
  if (got != 2 || status != 0) return std::nullopt;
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
  if (!session.WaitForText("Введите фокусное расстояние линзы", 20s)) {
    std::printf("idle: the program did not ask for the focal length\n");
    return;
  }
  session.Type("0.3\r");
  if (!WaitUntilShown(x, 90, 100, kBrown)) {
    std::printf("idle: no picture\n");
    return;
  }
  const auto window = x.FindWindow();
  const auto pid = window ? x.WindowProcess(*window) : std::nullopt;
  if (!pid) return;
  std::this_thread::sleep_for(200ms);  // let the first presentation settle
  const std::string pid_text = std::to_string(*pid);
  const auto cpu_before = CpuTimeNs(*pid);
  const long switches_before = StatusField(pid_text, "voluntary_ctxt_switches");
  std::this_thread::sleep_for(5s);
  const auto cpu_after = CpuTimeNs(*pid);
  const long switches_after = StatusField(pid_text, "voluntary_ctxt_switches");
  if (cpu_before && cpu_after) {
    std::printf("idle: CPU time while the overview waits 5 s for Enter: %.3f ms (%ld wake-ups);"
                " %.1f ms from the start to the picture\n",
                static_cast<double>(*cpu_after - *cpu_before) / 1e6,
                switches_after - switches_before, static_cast<double>(*cpu_before) / 1e6);
  }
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

  std::vector<double> grating_ms, bare_ms;
  std::vector<long> grating_kb, bare_kb;
  for (int i = 0; i < samples; ++i) {
    const auto grating = RunSample("grating", display);
    const auto bare = RunSample("bare", display);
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
  std::printf("first frame (InitGraph to pixels on the server), median of %d:\n", samples);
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
  if (argc == 4 && std::string(argv[1]) == "first-frame") {
    XClient x(argv[3]);
    if (!x.connected()) return 1;
    return std::string(argv[2]) == "bare" ? FirstFrameBare(x) : FirstFrameGrating(x);
  }
  return RunAll(argc > 1 ? std::max(1, std::atoi(argv[1])) : 15);
}
