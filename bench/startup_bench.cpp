// SPDX-License-Identifier: MIT
// The program's start and its first picture beside their floors, measured side by side in one
// run (fresh processes, interleaved, the one or the other first; medians), each in a
// pseudo-terminal of the end-to-end tests' harness:
//   - start to the whole first prompt on the screen, beside a bare C program that writes the
//     same screen in one write: with no display and a terminal that never answers, with no
//     display and a terminal that answers the device attributes, and with a display (Xvfb);
//   - Enter after the focal length to the overview's first frame in its window on Xvfb, beside a
//     program linked with SDL2 (loaded before its clock starts) that reads a line and then opens
//     the same window; the line is typed and Enter pressed a moment later, as a student would;
//   - the memory of each of the two with its picture open, summed over its processes (the
//     program and the window program it starts): the peak resident set (VmHWM) and the
//     proportional set (Pss, which counts a page shared by the processes once in all, but
//     divides a page shared with processes outside the exercise among them too, so that it moves
//     with what else runs on the machine), and the pages resident in any of them, each counted
//     once however many of them map it (from /proc/<pid>/pagemap; root only, else 0).
// The CPU used while the program waits is wait_cpu_bench's.
//
//   startup_bench [runs] [folder]   (25 runs; the program and its driver file in `folder`,
//                                    by default the build folder's)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/expected_texts.h"
#include "support/process_probe.h"
#include "support/pty_session.h"
#include "support/window_x11.h"

namespace {

using namespace grating::e2e;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kPrompt = grating::expected::kFocalLengthPrompt.data();
constexpr std::uint32_t kBrown = 0xAA5500;
// The top-left and the bottom-right corner of the overview's brown frame in its window (twice
// the picture's size), both brown in the bare window's fill. The window may draw its picture in
// bands from the top, and below the frame it is black, as it is before anything is drawn: the
// picture is whole on the screen once both corners are brown.
constexpr int kFrameLeft = 90;
constexpr int kFrameTop = 100;
constexpr int kFrameRight = 1211;
constexpr int kFrameBottom = 561;

struct Program {
  std::string path;
  std::string folder;
};

enum class Terminal { kSilent, kAnswering };

PtyOptions Options(const Program& program, Terminal terminal,
                   const std::optional<std::string>& display) {
  PtyOptions options;
  options.command = {program.path};
  options.working_directory = program.folder;
  options.answer_queries = terminal == Terminal::kAnswering;
  if (display) options.environment = {{"DISPLAY", *display}};
  return options;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "startup_bench: %s\n", what.c_str());
  std::exit(1);
}

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double TimeToPrompt(const Program& program, Terminal terminal,
                    const std::optional<std::string>& display) {
  const Clock::time_point start = Clock::now();
  PtySession session(Options(program, terminal, display));
  if (!session.WaitForText(kPrompt, 5000ms)) Fail("no prompt from " + program.path);
  return MillisecondsSince(start);
}

// A field in kB of a file of /proc/<pid>/ ("status" VmHWM, "smaps_rollup" Pss).
long KilobytesField(pid_t pid, const char* file, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/" + file);
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
  }
  return 0;
}

// The physical pages resident in the process, added to `pages` (none without the right to see
// them: /proc/<pid>/pagemap gives page frame numbers to root only).
void AddResidentPages(pid_t pid, std::set<std::uint64_t>& pages) {
  const std::string folder = "/proc/" + std::to_string(pid);
  std::ifstream maps(folder + "/maps");
  const int pagemap = ::open((folder + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
  if (pagemap < 0) return;
  constexpr std::uint64_t kPage = 4096;
  constexpr std::uint64_t kPresent = 1ull << 63;
  constexpr std::uint64_t kFrameMask = (1ull << 55) - 1;
  std::vector<std::uint64_t> entries;
  for (std::string line; std::getline(maps, line);) {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    if (std::sscanf(line.c_str(), "%" SCNx64 "-%" SCNx64, &begin, &end) != 2) continue;
    entries.resize((end - begin) / kPage);
    const ssize_t got = ::pread(pagemap, entries.data(), entries.size() * sizeof(std::uint64_t),
                                static_cast<off_t>(begin / kPage * sizeof(std::uint64_t)));
    if (got <= 0) continue;
    const std::size_t read = static_cast<std::size_t>(got) / sizeof(std::uint64_t);
    for (std::size_t i = 0; i < read; ++i) {
      if ((entries[i] & kPresent) != 0 && (entries[i] & kFrameMask) != 0) {
        pages.insert(entries[i] & kFrameMask);
      }
    }
  }
  ::close(pagemap);
}

// The process and its children.
std::vector<pid_t> ProcessAndChildren(pid_t pid) {
  std::vector<pid_t> processes = {pid};
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t candidate = std::atoi(name.c_str());
    const auto fields = StatFields(candidate);  // the state, then the parent
    if (fields && fields->size() >= 2 && std::atoi((*fields)[1].c_str()) == pid) {
      processes.push_back(candidate);
    }
  }
  return processes;
}

bool IsProcessOrChild(pid_t candidate, pid_t pid) {
  const auto processes = ProcessAndChildren(pid);
  return std::find(processes.begin(), processes.end(), candidate) != processes.end();
}

struct Picture {
  double ms;
  long peak_kb;  // VmHWM summed over the processes
  long pss_kb;   // Pss summed over the processes
  long once_kb;  // the pages resident in any of the processes, each counted once
};

Picture MemoryOf(double ms, pid_t pid) {
  Picture picture{ms, 0, 0, 0};
  std::set<std::uint64_t> pages;
  for (const pid_t process : ProcessAndChildren(pid)) {
    picture.peak_kb += KilobytesField(process, "status", "VmHWM");
    picture.pss_kb += KilobytesField(process, "smaps_rollup", "Pss");
    AddResidentPages(process, pages);
  }
  picture.once_kb = static_cast<long>(pages.size()) * 4;
  return picture;
}

// The prompt, the line typed, a pause, Enter; then the time until the window of the program
// shows the whole frame in its colour (the window is the program's or its child's), and its
// memory then.
Picture TimeToPicture(const Program& program, const std::string& display, XClient& x) {
  PtySession session(Options(program, Terminal::kAnswering, display));
  if (!session.WaitForText(kPrompt, 5000ms)) Fail("no prompt from " + program.path);
  session.Type("0.3");
  session.ReadFor(300ms);
  const Clock::time_point start = Clock::now();
  session.Type("\r");
  const Clock::time_point deadline = start + 20s;
  while (Clock::now() < deadline) {
    const auto window = x.FindWindow();
    if (window && x.PixelAt(*window, kFrameLeft, kFrameTop) == kBrown &&
        x.PixelAt(*window, kFrameRight, kFrameBottom) == kBrown) {
      const double ms = MillisecondsSince(start);
      const auto owner = x.WindowProcess(*window);
      if (owner && IsProcessOrChild(*owner, session.pid())) return MemoryOf(ms, session.pid());
    }
    std::this_thread::sleep_for(200us);
  }
  Fail("no picture from " + program.path);
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void PrintRow(const char* what, double program, double floor, const char* unit, int runs) {
  std::printf("| %-62s | %9.2f %s | %9.2f %s | %5.2f | %d |\n", what, program, unit, floor, unit,
              program / floor, runs);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
  Program grating{GRATING_PROGRAM, GRATING_BUILD_FOLDER};
  if (argc > 2) {
    // The program starts in its folder: a relative path would be taken from there.
    const std::string folder = std::filesystem::absolute(argv[2]).string();
    grating = {folder + "/grating", folder};
  }
  const Program bare_prompt{GRATING_BENCH_PROMPT, GRATING_BUILD_FOLDER};
  const Program bare_window{GRATING_BENCH_WINDOW, GRATING_BUILD_FOLDER};

  std::optional<XvfbServer> xvfb = XvfbServer::Start(20s);
  if (!xvfb) Fail("Xvfb did not start");
  XClient x(xvfb->display());
  if (!x.connected()) Fail("no connection to Xvfb");

  struct PromptCase {
    const char* what;
    Terminal terminal;
    std::optional<std::string> display;
    std::vector<double> program, floor;
  };
  PromptCase cases[] = {
      {"start to the whole first prompt, a terminal that never answers", Terminal::kSilent,
       std::nullopt, {}, {}},
      {"start to the whole first prompt, a terminal that answers DA1", Terminal::kAnswering,
       std::nullopt, {}, {}},
      {"start to the whole first prompt, with a display", Terminal::kAnswering, xvfb->display(),
       {}, {}},
  };
  std::vector<double> picture_ms, bare_picture_ms;
  std::vector<long> picture_kb, bare_picture_kb, picture_pss_kb, bare_picture_pss_kb;
  std::vector<long> picture_once_kb, bare_picture_once_kb;
  for (int run = 0; run < runs; ++run) {
    // Which of the two goes first changes from run to run, and the processes of the pictures
    // before have gone, with what the server held for them.
    const bool floor_first = run % 2 == 1;
    std::this_thread::sleep_for(100ms);
    for (PromptCase& c : cases) {
      if (floor_first) c.floor.push_back(TimeToPrompt(bare_prompt, c.terminal, c.display));
      c.program.push_back(TimeToPrompt(grating, c.terminal, c.display));
      if (!floor_first) c.floor.push_back(TimeToPrompt(bare_prompt, c.terminal, c.display));
    }
    std::optional<Picture> bare;
    if (floor_first) bare = TimeToPicture(bare_window, xvfb->display(), x);
    const Picture picture = TimeToPicture(grating, xvfb->display(), x);
    if (!floor_first) bare = TimeToPicture(bare_window, xvfb->display(), x);
    picture_ms.push_back(picture.ms);
    picture_kb.push_back(picture.peak_kb);
    bare_picture_ms.push_back(bare->ms);
    bare_picture_kb.push_back(bare->peak_kb);
    picture_pss_kb.push_back(picture.pss_kb);
    bare_picture_pss_kb.push_back(bare->pss_kb);
    picture_once_kb.push_back(picture.once_kb);
    bare_picture_once_kb.push_back(bare->once_kb);
  }

  std::printf("program: %s\n", grating.path.c_str());
  std::printf("| %-62s | %12s | %12s | %5s | %s |\n", "what (medians)", "program", "floor",
              "ratio", "runs");
  std::printf("|---|---|---|---|---|\n");
  for (const PromptCase& c : cases) {
    PrintRow(c.what, Median(c.program), Median(c.floor), "ms", runs);
  }
  PrintRow("Enter after the focal length to the first frame (Xvfb)", Median(picture_ms),
           Median(bare_picture_ms), "ms", runs);
  PrintRow("peak memory with the picture open (VmHWM, all processes)",
           static_cast<double>(Median(picture_kb)) / 1024.0,
           static_cast<double>(Median(bare_picture_kb)) / 1024.0, "MB", runs);
  PrintRow("memory with the picture open (Pss, all processes)",
           static_cast<double>(Median(picture_pss_kb)) / 1024.0,
           static_cast<double>(Median(bare_picture_pss_kb)) / 1024.0, "MB", runs);
  PrintRow("memory with the picture open (resident pages, each once)",
           static_cast<double>(Median(picture_once_kb)) / 1024.0,
           static_cast<double>(Median(bare_picture_once_kb)) / 1024.0, "MB", runs);
  std::printf("floors: %s writing the prompt; %s, SDL2 linked, SDL_Init after Enter\n",
              GRATING_BENCH_PROMPT, GRATING_BENCH_WINDOW);
  x.Disconnect();
  return 0;
}
