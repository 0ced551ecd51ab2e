// SPDX-License-Identifier: MIT
// The window program beside the running program: with a display it is started once the first
// prompt is on the screen, while the student reads it (without one, never), and loads SDL2 then;
// the program itself never loads SDL2; and the window program started is the one beside the
// program, whatever lies in the folder the student works in.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "process_probe.h"
#include "pty_session.h"
#include "window_x11.h"

namespace grating::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kFocalLengthPrompt = "Введите фокусное расстояние линзы";
constexpr const char* kFilterMenu = "Введите тип светофильтра:";

bool MapsFileNamed(const std::vector<std::string>& files, const std::string& part) {
  for (const std::string& file : files) {
    if (fs::path(file).filename().string().find(part) != std::string::npos) return true;
  }
  return false;
}

// The student's folder: the driver file, as a picture needs it, and a copy of the window program
// planted beside it.
class StudentFolder {
 public:
  StudentFolder() {
    std::string pattern = (fs::temp_directory_path() / "grating-student-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    fs::copy_file(fs::path(GRATING_BUILD_FOLDER) / "EGAVGA.BGI", path_ / "EGAVGA.BGI");
    fs::copy_file(GRATING_WINDOW_PROGRAM, planted_program());
    fs::create_symlink(GRATING_PROGRAM, path_ / "grating");
  }
  ~StudentFolder() {
    std::error_code error;
    if (!path_.empty()) fs::remove_all(path_, error);
  }
  StudentFolder(const StudentFolder&) = delete;
  StudentFolder& operator=(const StudentFolder&) = delete;

  const fs::path& path() const { return path_; }
  fs::path planted_program() const { return path_ / "grating-window"; }

 private:
  fs::path path_;
};

TEST(WindowProgram, StartedAtTheFirstPromptFromBesideTheProgramAndShowsThePicture) {
  struct Case {
    const char* name;
    bool through_link;  // started as ./grating, a link in the student's folder
  };
  constexpr Case kCases[] = {
      {"the program started by its path in the build folder", false},
      {"the program started through a link in the student's folder", true},
  };
  auto server = XvfbServer::Start(milliseconds(20'000));
  ASSERT_TRUE(server.has_value()) << "Xvfb did not start";
  XClient x(server->display());
  ASSERT_TRUE(x.connected());

  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    StudentFolder folder;
    ASSERT_FALSE(folder.path().empty());
    PtyOptions options;
    options.command = {c.through_link ? "./grating" : GRATING_PROGRAM};
    options.working_directory = folder.path().string();
    options.environment.emplace_back("DISPLAY", server->display());
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kFocalLengthPrompt, 20s)) << session.screen().Text();

    // While the prompt waits, the window program comes, and SDL2 with it, in it alone.
    const auto window_program = FindChildRunning(session.pid(), GRATING_WINDOW_PROGRAM, 20s);
    ASSERT_TRUE(window_program) << "no window program while the prompt waits";
    EXPECT_FALSE(FindChildRunning(session.pid(), folder.planted_program().string(), 0ms))
        << "the window program in the student's folder is started";
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!MapsFileNamed(MappedFiles(*window_program), "libSDL2") &&
           std::chrono::steady_clock::now() < deadline) {
      session.ReadFor(10ms);
    }
    EXPECT_TRUE(MapsFileNamed(MappedFiles(*window_program), "libSDL2"));
    EXPECT_TRUE(MapsFileNamed(MappedFiles(*window_program), "libX11"))
        << "the window system's libraries are not loaded ahead";

    session.Type("0.3\r");
    const auto window = x.WaitForWindow(20s);
    ASSERT_TRUE(window) << "no picture window\n" << session.screen().Text();
    EXPECT_EQ(x.WindowProcess(*window), *window_program);
    EXPECT_FALSE(MapsFileNamed(MappedFiles(session.pid()), "libSDL2"))
        << "the program loads SDL2 itself";

    // Keys reach the program through the window program; at the end it goes with the program.
    x.PressKeys(*window, {"Return"});
    EXPECT_TRUE(x.WaitUntilGone(*window, 10s));
    ASSERT_TRUE(session.WaitForText(kFilterMenu)) << session.screen().Text();
    session.Type("\x03");
    EXPECT_EQ(session.WaitForExit(milliseconds(20'000)), 255);
    const auto gone_by = std::chrono::steady_clock::now() + 10s;
    while (::kill(*window_program, 0) == 0 && std::chrono::steady_clock::now() < gone_by) {
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_NE(::kill(*window_program, 0), 0) << "the window program outlives the program";
  }
}

// Without a display nothing of the window is ever loaded: not while the prompt waits, nor after.
TEST(WindowProgram, NothingOfSdlWithoutADisplay) {
  PtyOptions options;
  options.command = {GRATING_PROGRAM};
  options.working_directory = GRATING_BUILD_FOLDER;
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kFocalLengthPrompt, 20s)) << session.screen().Text();
  session.ReadFor(300ms);  // time enough for a load after the prompt, were there one
  const auto at_prompt = MappedFiles(session.pid());
  ASSERT_TRUE(MapsFileNamed(at_prompt, "libc")) << "the mapped files were not read";
  EXPECT_FALSE(MapsFileNamed(at_prompt, "libSDL2"));
  EXPECT_FALSE(FindChildRunning(session.pid(), GRATING_WINDOW_PROGRAM, 0ms));
}

}  // namespace
}  // namespace grating::e2e
