// SPDX-License-Identifier: MIT
// The built program showing its pictures inside real terminals, with no desktop of its own: xterm
// as a VT340 (sixel) and kitty (kitty graphics) on a virtual X server that only the terminal
// uses; a pseudo-terminal that never answers; and tmux, which answers for the terminal.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/expected_texts.h"
#include "support/pty_session.h"
#include "terminal_image_frames.h"
#include "support/window_x11.h"

namespace grating::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kFocalLengthPrompt = expected::kFocalLengthPrompt.data();
constexpr const char* kGraphicsError = expected::kGraphicsNotInitialized.data();

const std::string kProgram = GRATING_PROGRAM;
const std::string kBuildFolder = GRATING_BUILD_FOLDER;

// Waits until `done` holds, looking every 50 ms; false after the timeout.
bool WaitUntil(const std::function<bool()>& done, Clock::duration timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A shell command line that runs the program in the build folder with no display of its own and
// writes its exit code into `rc_file`.
std::string ProgramWritingExitCode(const std::string& rc_file) {
  return "cd " + ShellQuote(kBuildFolder) + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
         ShellQuote(kProgram) + "; echo $? > " + ShellQuote(rc_file);
}

// A command started in its own process group with the variables `set` and without those that
// name a desktop or a terminal; killed with its group at the end.
class Started {
 public:
  Started(const std::vector<std::string>& command,
          const std::vector<std::pair<std::string, std::string>>& set) {
    pid_ = fork();
    if (pid_ != 0) return;
    setpgid(0, 0);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "TMUX", "STY", "KITTY_WINDOW_ID"})
      unsetenv(name);
    for (const auto& [name, value] : set) setenv(name.c_str(), value.c_str(), 1);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> arguments;
    for (const std::string& argument : command)
      arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    execvp(arguments[0], arguments.data());
    _exit(127);
  }
  ~Started() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

 private:
  pid_t pid_ = -1;
};

// A picture found in a screenshot: where its top left lies in the window.
struct Placement {
  int x = 0;
  int y = 0;
};

Rgb ToRgb(std::uint32_t pixel) {
  return {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
          static_cast<std::uint8_t>(pixel)};
}

// Whole percentages (sixel) put a channel at most 2 off its palette value.
bool Close(Rgb a, Rgb b) {
  return std::abs(a.red - b.red) <= 3 && std::abs(a.green - b.green) <= 3 &&
         std::abs(a.blue - b.blue) <= 3;
}

// Finds the picture by the top left corner of its brown frame (column 45, row 50).
std::optional<Placement> FindPicture(const XClient::Image& shot, const Palette& palette) {
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (Close(ToRgb(shot.At(x, y)), palette[6]) && x + 1 < shot.width &&
          Close(ToRgb(shot.At(x + 1, y)), palette[6]) && x >= 45 && y >= 50)
        return Placement{x - 45, y - 50};
  return std::nullopt;
}

// The pixels of the screenshot that differ from the picture's top left `width` x `height`, at
// `placement`; the first few are described in `first`.
int Mismatches(const XClient::Image& shot, Placement placement,
               const exercise_pictures::ExercisePicture& picture, std::string& first,
               int width = kScreenWidth, int height = kScreenHeight) {
  int mismatches = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int sx = placement.x + x, sy = placement.y + y;
      const Rgb wanted = picture.palette[picture.frame.At(x, y)];
      const bool inside = sx < shot.width && sy < shot.height;
      if (inside && Close(ToRgb(shot.At(sx, sy)), wanted)) continue;
      if (++mismatches <= 5)
        first += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
    }
  return mismatches;
}

// Colour runs along one row of the picture, "colour:first-last" for every non-black run.
std::string BandColumns(const std::function<int(int)>& colour_at) {
  std::string runs;
  for (int x = 0; x < kScreenWidth;) {
    const int colour = colour_at(x);
    int end = x;
    while (end + 1 < kScreenWidth && colour_at(end + 1) == colour) ++end;
    if (colour != 0) runs += std::to_string(colour) + ":" + std::to_string(x) + "-" + std::to_string(end) + " ";
    x = end + 1;
  }
  return runs;
}

int NearestIndex(const Palette& palette, Rgb colour) {
  for (int index = 0; index < kColourCount; ++index)
    if (Close(colour, palette[index])) return index;
  return -1;
}

struct TerminalCase {
  const char* name;
  std::vector<std::string> command;  // the terminal, up to the command it runs
};

void PrintTo(const TerminalCase& terminal, std::ostream* out) { *out << terminal.name; }

class InTerminalPictures : public ::testing::TestWithParam<TerminalCase> {
 protected:
  void SetUp() override {
    if (auto started = XvfbServer::Start(10s)) server_.emplace(std::move(*started));
    ASSERT_TRUE(server_.has_value()) << "Xvfb does not start";
    client_.emplace(server_->display());
    ASSERT_TRUE(client_->connected());
    char pattern[] = "/tmp/grating-terminal-image-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    overview_ = exercise_pictures::Overview(kBuildFolder);
    filter_ = exercise_pictures::GreenFilter(kBuildFolder);
  }
  void TearDown() override {
    terminal_.reset();
    if (client_) client_->Disconnect();
    std::filesystem::remove_all(directory_);
  }

  // Types into the terminal window, as the keyboard does (xterm ignores sent key events).
  void Type(const std::string& text) {
    ASSERT_TRUE(RunWithDisplay({"xdotool", "type", "--delay", "20", text}, server_->display(), 10s));
  }
  void Press(const std::string& key) {
    ASSERT_TRUE(RunWithDisplay({"xdotool", "key", key}, server_->display(), 10s));
  }
  std::optional<XClient::Image> Shot() { return client_->Screenshot(window_); }

  // Waits until the window shows the top left `width` x `height` of `picture` (all of it
  // unless told) at one place; its placement.
  std::optional<Placement> WaitForPicture(const exercise_pictures::ExercisePicture& picture,
                                          int width = kScreenWidth, int height = kScreenHeight) {
    std::optional<Placement> found;
    std::string first;
    int mismatches = -1;
    WaitUntil(
        [&] {
          const auto shot = Shot();
          if (!shot) return false;
          found = FindPicture(*shot, picture.palette);
          if (!found) return false;
          first.clear();
          mismatches = Mismatches(*shot, *found, picture, first, width, height);
          return mismatches == 0;
        },
        15s);
    EXPECT_EQ(mismatches, 0) << picture.name << ": pixels unlike the framebuffer:" << first;
    return mismatches == 0 ? found : std::nullopt;
  }

  // The colour runs of the picture's row 150 in the screenshot and in the framebuffer.
  void ExpectBandColumns(const exercise_pictures::ExercisePicture& picture, Placement at) {
    const auto shot = Shot();
    ASSERT_TRUE(shot.has_value());
    const std::string shown = BandColumns([&](int x) {
      return NearestIndex(picture.palette, ToRgb(shot->At(at.x + x, at.y + 150)));
    });
    const std::string drawn = BandColumns([&](int x) { return picture.frame.At(x, 150); });
    EXPECT_EQ(shown, drawn);
    RecordProperty(picture.name + " band columns", shown);
  }

  // True once no pixel of the picture's frame is left where it stood.
  bool PictureGone(Placement at) {
    const auto shot = Shot();
    if (!shot) return false;
    for (int x = 45; x <= 605; ++x)
      if (Close(ToRgb(shot->At(at.x + x, at.y + 50)), overview_.palette[6])) return false;
    return true;
  }

  // Starts the program in the terminal `command` and waits for its first prompt.
  void StartInTerminal(std::vector<std::string> command, const std::string& rc_file) {
    command.insert(command.end(), {"/bin/sh", "-c", ProgramWritingExitCode(rc_file)});
    terminal_ = std::make_unique<Started>(
        command,
        std::vector<std::pair<std::string, std::string>>{{"DISPLAY", server_->display()}});
    const auto window = client_->WaitForWindow(20s);
    ASSERT_TRUE(window.has_value()) << "the terminal's window does not appear";
    window_ = *window;
    ASSERT_TRUE(RunWithDisplay({"xdotool", "windowfocus", std::to_string(window_)},
                               server_->display(), 10s));
    // The prompt: something drawn in the top text row, whose colour differs from the corner's.
    ASSERT_TRUE(WaitUntil(
        [&] {
          const auto shot = Shot();
          if (!shot) return false;
          const std::uint32_t background = shot->At(shot->width - 3, shot->height - 3);
          for (int y = 2; y < 14; ++y)
            for (int x = 2; x < 200; ++x)
              if (shot->At(x, y) != background) return true;
          return false;
        },
        20s))
        << "no prompt";
  }

  std::optional<XvfbServer> server_;
  std::optional<XClient> client_;
  std::unique_ptr<Started> terminal_;
  XWindowId window_ = 0;
  std::filesystem::path directory_;
  exercise_pictures::ExercisePicture overview_, filter_;
};

TEST_P(InTerminalPictures, WholeSessionShowsEachPictureAndEndsWithZero) {
  const std::string rc_file = (directory_ / "rc").string();
  StartInTerminal(GetParam().command, rc_file);
  if (HasFatalFailure()) return;

  Type("0.3");
  Press("Return");
  const auto overview_at = WaitForPicture(overview_);
  ASSERT_TRUE(overview_at.has_value());
  ExpectBandColumns(overview_, *overview_at);
  // Keys typed while the picture waits are not drawn over it.
  Type("abc");
  std::this_thread::sleep_for(500ms);
  {
    const auto shot = Shot();
    ASSERT_TRUE(shot.has_value());
    std::string first;
    EXPECT_EQ(Mismatches(*shot, *overview_at, overview_, first), 0) << "after typing:" << first;
  }
  Press("Return");
  EXPECT_TRUE(WaitUntil([&] { return PictureGone(*overview_at); }, 10s)) << "overview stays";

  Type("4");
  Press("Return");
  const auto filter_at = WaitForPicture(filter_);
  ASSERT_TRUE(filter_at.has_value());
  ExpectBandColumns(filter_, *filter_at);
  Press("Return");
  EXPECT_TRUE(WaitUntil([&] { return PictureGone(*filter_at); }, 10s)) << "filter stays";

  Type("q");
  Type("1");
  Press("Return");
  Type("0.0329");
  Press("Return");
  Type("q");
  ASSERT_TRUE(WaitUntil([&] { return !ReadFile(rc_file).empty(); }, 15s)) << "no end";
  EXPECT_EQ(ReadFile(rc_file), "0\n");
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, InTerminalPictures,
    ::testing::Values(
        TerminalCase{"xterm_vt340_sixel", {"xterm", "-ti", "vt340", "-geometry", "110x40", "-e"}},
        TerminalCase{"kitty_graphics",
                     {"kitty", "--config", "NONE", "-o", "initial_window_width=720",
                      "-o", "initial_window_height=560", "-o", "remember_window_size=no"}}),
    [](const ::testing::TestParamInfo<TerminalCase>& test) { return std::string(test.param.name); });

// A terminal that answers nothing: the prompt comes at once, the question follows it, and the
// first picture ends the program with the graphics failure once the question's time has passed:
// an answer that would give pictures, sent half a second after the question's five seconds, is
// too late for it.
TEST(TerminalThatNeverAnswers, StartsAtOnceAndTheFirstPictureFails) {
  PtyOptions options;
  options.command = {kProgram};
  options.working_directory = kBuildFolder;
  options.width_pixels = 800;
  options.height_pixels = 500;
  options.answer_queries = false;
  const auto started = Clock::now();
  PtySession session(options);
  // The wait is a guard against a hang; the start-up time itself is measured by the benchmark.
  ASSERT_TRUE(session.WaitForText(kFocalLengthPrompt, 3000ms));
  const auto start_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  RecordProperty("start_to_prompt_ms", std::to_string(start_ms));
  ASSERT_TRUE(session.WaitForOutput("\x1b[c"));
  const auto asked = Clock::now();
  EXPECT_LT(session.output().find(kFocalLengthPrompt), session.output().find("\x1b[c"))
      << "the question waited for the prompt";
  session.Type("0.3\r");
  session.ReadFor(std::chrono::duration_cast<std::chrono::milliseconds>(asked + 5500ms -
                                                                        Clock::now()));
  session.Type("\x1b[?63;1;2;4;6;9;15;16;22;28c");
  ASSERT_TRUE(session.WaitForText(kGraphicsError, 20'000ms)) << session.screen().Text();
  EXPECT_EQ(session.screen().Row(0), kGraphicsError) << session.screen().Text();
  EXPECT_NE(session.output().find("\x1b[c"), std::string::npos) << "asked";
  EXPECT_EQ(session.output().find("\x1b[c"), session.output().rfind("\x1b[c")) << "asked once";
  EXPECT_EQ(session.WaitForExit(), 1);
}

// Ctrl-C soon after the start, while the question to a terminal that never answers is still
// open (at the prompt, or while the first picture waits for the answer): the program ends with
// 255 at once instead of waiting out the question's five seconds. The answer, sent well within
// those five seconds but well after the way out's short while, reaches the shell after it: a
// program still waiting would have taken it in.
TEST(TerminalThatNeverAnswers, CtrlCEndsTheProgramAtOnce) {
  for (const char* keys : {"\x03", "0.3\r"}) {
    SCOPED_TRACE(keys);
    PtyOptions options;
    options.command = {"/bin/sh", "-c",
                       ShellQuote(kProgram) +
                           "; echo rc=$?; stty -icanon -echo min 1 time 0; head -c 8 | cat -v;"
                           " echo; echo end"};
    options.working_directory = kBuildFolder;
    options.answer_queries = false;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kFocalLengthPrompt, 3000ms));
    ASSERT_TRUE(session.WaitForOutput("\x1b[c"));
    if (std::string_view(keys) != "\x03") {
      session.Type(keys);
      session.ReadFor(300ms);
    }
    session.Type("\x03");
    session.ReadFor(2500ms);
    // Eight bytes more for the shell, should the program have taken in the answer.
    session.Type("\x1b[?62;4c");
    session.Type("xxxxxxxx");
    ASSERT_TRUE(session.WaitForText("end", 20'000ms)) << session.screen().Text();
    const std::string& output = session.output();
    const std::size_t rc = output.rfind("rc=");
    ASSERT_NE(rc, std::string::npos);
    EXPECT_EQ(output.substr(rc, 6), "rc=255");
    EXPECT_NE(output.find("[?62;4c", rc), std::string::npos) << "waits for the answer";
    EXPECT_NE(output.rfind("^C", rc), std::string::npos) << session.screen().Text();
    EXPECT_EQ(session.WaitForExit(), 0);
  }
}

// Ctrl-C while a picture waits in the terminal: the picture goes, "^C" and a line end stand on
// the emptied screen, the exit code is 255.
TEST(BreakDuringATerminalPicture, PictureRemovedThenTheBreakShown) {
  PtyOptions options;
  options.command = {kProgram};
  options.working_directory = kBuildFolder;
  UseSixelTerminal(options);
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kFocalLengthPrompt));
  session.Type("0.3\r");
  ASSERT_TRUE(session.WaitForOutput("\x1bP9;1;0q"));
  session.ReadFor(200ms);
  session.Type("12\x03");
  EXPECT_EQ(session.WaitForExit(), 255);
  EXPECT_EQ(session.screen().Text(), "^C") << session.screen().Text();
  EXPECT_TRUE(session.screen().cursor_visible());
}

// Inside tmux, which answers the device attributes itself (without sixel) and would take an APC
// string for the pane's title: the program asks without the kitty query, finds no pictures and
// ends at the first picture with the graphics failure; nothing else reaches the screen.
TEST(InsideTmux, NoGarbageNoHangAndTheGraphicsFailure) {
  char pattern[] = "/tmp/grating-tmux-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string directory = pattern;
  const std::string socket = directory + "/socket", rc_file = directory + "/rc";
  const auto tmux = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"tmux", "-S", socket, "-f", "/dev/null"});
    return RunWithoutTerminal(arguments, std::nullopt, directory, 10s);
  };
  const std::string script = ProgramWritingExitCode(rc_file) + "; sleep 60";
  ASSERT_EQ(tmux({"new-session", "-d", "-x", "80", "-y", "25", script}).exit_code, 0);
  const std::string title_before = tmux({"display-message", "-p", "#{pane_title}"}).output;
  const auto pane = [&] { return tmux({"capture-pane", "-p"}).output; };
  EXPECT_TRUE(WaitUntil([&] { return pane().find(kFocalLengthPrompt) != std::string::npos; }, 10s))
      << pane();
  tmux({"send-keys", "0.3", "Enter"});
  EXPECT_TRUE(WaitUntil([&] { return !ReadFile(rc_file).empty(); }, 10s)) << "no end";
  EXPECT_EQ(ReadFile(rc_file), "1\n");
  std::string screen = pane();
  while (!screen.empty() && screen.back() == '\n') screen.pop_back();
  EXPECT_EQ(screen, kGraphicsError);
  EXPECT_EQ(tmux({"display-message", "-p", "#{pane_title}"}).output, title_before)
      << "the pane's title is unchanged";
  tmux({"kill-server"});
  std::filesystem::remove_all(directory);
}

// Inside GNU screen, which answers the device attributes itself (without sixel) and takes an APC
// string for its status line: as inside tmux.
TEST(InsideGnuScreen, NoGarbageNoHangAndTheGraphicsFailure) {
  char pattern[] = "/tmp/grating-screen-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string directory = pattern, rc_file = directory + "/rc";
  const std::string sockets = directory + "/sockets";
  ASSERT_TRUE(std::filesystem::create_directory(sockets));
  std::filesystem::permissions(sockets, std::filesystem::perms::owner_all);
  const std::string script = ProgramWritingExitCode(rc_file) + "; sleep 60";
  auto screen = std::make_unique<Started>(
      std::vector<std::string>{"screen", "-D", "-m", "-S", "grating", "-c", "/dev/null", "sh",
                               "-c", script},
      std::vector<std::pair<std::string, std::string>>{{"SCREENDIR", sockets},
                                                       {"TERM", "xterm"}});
  const auto command = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(),
                     {"env", "SCREENDIR=" + sockets, "screen", "-S", "grating", "-X"});
    return RunWithoutTerminal(arguments, std::nullopt, directory, 10s);
  };
  const std::string copy = directory + "/hardcopy";
  const auto shown = [&] {
    command({"hardcopy", copy});
    return ReadFile(copy);
  };
  // The prompt's Cyrillic comes out in the copy's own encoding; its numbers are plain.
  EXPECT_TRUE(WaitUntil([&] { return shown().find("0.25") != std::string::npos; }, 10s))
      << shown();
  command({"stuff", "0.3\r"});
  EXPECT_TRUE(WaitUntil([&] { return !ReadFile(rc_file).empty(); }, 10s)) << "no end";
  EXPECT_EQ(ReadFile(rc_file), "1\n");
  // The copy is written by the session a moment after the command returns.
  std::string text;
  WaitUntil(
      [&] {
        text = shown();
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text == kGraphicsError;
      },
      5s);
  EXPECT_EQ(text, kGraphicsError);
  command({"quit"});
  screen.reset();
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace grating::e2e
