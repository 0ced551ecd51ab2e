// SPDX-License-Identifier: MIT
// Every way out of the built exercise, one row each: the exit status as the shell sees it, the
// terminal settings (stty -g) before and after, the cursor shown again, what the screen holds
// afterwards, and the time from the way taken to the end. Each way is taken at the focal length
// prompt, with a picture open in a window on a virtual X server or inside the terminal (sixel),
// or while the first picture opens, also in a hostile environment: a driver file or window
// program that is no regular file, a window program that crashes or hangs, a display that never
// answers, is stopped or refuses, an authority file without end, a terminal that has stopped
// reading, a paste of a megabyte.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/display_port.h"
#include "support/expected_texts.h"
#include "support/process_probe.h"
#include "support/programs.h"
#include "support/pty_session.h"
#include "support/window_x11.h"

namespace grating::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPrompt = expected::kFocalLengthPrompt.data();
constexpr const char* kRefusal = expected::kFocalLengthRefusal.data();
constexpr const char* kPictureQuestion = expected::kPictureQuestion.data();
constexpr const char* kFilterMenu = expected::kFilterMenu.data();
constexpr const char* kGraphicsError = expected::kGraphicsNotInitialized.data();
constexpr const char* kLostDisplay = expected::kLostDisplay.data();
constexpr int kLostDisplayExitCode = 3;  // kLostDisplayExitCode of the window adapter
constexpr const char* kWindowFault = expected::kWindowProgramFault.data();
// What the shell that runs the program says if the break key reaches it as a signal.
constexpr const char* kShellInterrupted = "shell-caught-SIGINT";

enum class Where {
  kAtPrompt,        // the focal length prompt, no display
  kWindowPrompt,    // the focal length prompt, with a display
  kWindowPicture,   // the overview picture open in its window
  kWindowMenu,      // the filter menu after the overview was shown in its window
  kFirstFrame,      // the overview's window just created, its first frame on its way
  kSixelPicture,    // the overview picture inside a sixel terminal
  kOpening,         // 0.3 and Enter typed, half a second before the way: the picture is opening
  kPausedPicture,   // the overview in a sixel terminal that then stops reading its output while
                    // the picture is sent again and again (resized, a key typed after each)
};

enum class Way {
  kKeys,         // typed at the terminal
  kSignal,       // sent to the program from outside
  kStopDisplay,  // the X server goes away (at the menu, then `keys` are typed)
  kStopWindowProgram,  // the window program is stopped (SIGSTOP), then `keys` are typed
  kKillWindow,   // the window's client is killed at the server (xkill)
  kDestroyWindow,  // the window is destroyed by another client
  kFreezeDisplay,  // the X server is stopped (SIGSTOP), then `keys` are typed
  kPipedInput,   // standard input a pipe holding `keys`, then its end
  kPaste,        // a megabyte of digits pasted, then `keys`
  kPipedPaste,   // standard input a pipe holding a megabyte of digits and a line end
};

// What the program finds around it.
enum class Hostile {
  kNone,
  kDriverFifo,         // EGAVGA.BGI a FIFO in the folder the program runs in
  kDriverTerminal,     // EGAVGA.BGI a link to /dev/tty, the program's own terminal
  kWindowProgramFifo,  // grating-window beside the program a FIFO
  kWindowCrash,        // the window program crashes at its first frame (the tests' twin of it)
  kWindowHang,         // the window program stops answering at its first frame (likewise)
  kSilentDisplay,      // DISPLAY a listener that accepts and never answers
  kStoppedDisplay,     // DISPLAY an X server that has been stopped (SIGSTOP)
  kRefusedDisplay,     // DISPLAY a port where nothing listens
  kEndlessAuthority,   // XAUTHORITY=/dev/urandom
  kWantsAuthority,     // that, and an X server that wants an authorisation
};

struct Case {
  const char* name;
  Where where;
  Way way;
  const char* keys;
  int signal_number;
  int exit_code;       // $? of the shell
  const char* shown;   // on the screen afterwards
  Hostile hostile = Hostile::kNone;
  const char* not_shown = nullptr;  // nowhere in the output
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

constexpr const char* kAuthorisationText = "uthoriz";  // of the X library's own messages

constexpr Case kCases[] = {
    {"q after the calculator's result", Where::kWindowPrompt, Way::kKeys,
     "0.3\r\r4\r\rq1\r0.0329\rq", 0, 0, expected::kGreenResultLine.data()},
    {"Ctrl-C at the prompt", Where::kAtPrompt, Way::kKeys, "\x03", 0, 255, "^C"},
    {"Ctrl-C with a picture in a window", Where::kWindowPicture, Way::kKeys, "\x03", 0, 255, "^C"},
    {"Ctrl-C with a picture in the terminal", Where::kSixelPicture, Way::kKeys, "\x03", 0, 255,
     "^C"},
    {"SIGINT from outside", Where::kAtPrompt, Way::kSignal, nullptr, SIGINT, 255, "^C"},
    {"graphics failure: no display, no image terminal", Where::kAtPrompt, Way::kKeys, "0.3\r", 0, 1,
     kGraphicsError},
    {"SIGTERM at the prompt", Where::kAtPrompt, Way::kSignal, nullptr, SIGTERM, 128 + SIGTERM,
     "Terminated"},
    {"SIGTERM with a picture in a window", Where::kWindowPicture, Way::kSignal, nullptr, SIGTERM,
     128 + SIGTERM, "Terminated"},
    {"SIGTERM with a picture in the terminal", Where::kSixelPicture, Way::kSignal, nullptr,
     SIGTERM, 128 + SIGTERM, "Terminated"},
    {"SIGHUP at the prompt", Where::kAtPrompt, Way::kSignal, nullptr, SIGHUP, 128 + SIGHUP,
     "Hangup"},
    {"SIGHUP with a picture in the terminal", Where::kSixelPicture, Way::kSignal, nullptr, SIGHUP,
     128 + SIGHUP, "Hangup"},
    {"SIGQUIT at the prompt", Where::kAtPrompt, Way::kSignal, nullptr, SIGQUIT, 128 + SIGQUIT,
     "Quit"},
    {"SIGSEGV at the prompt", Where::kAtPrompt, Way::kSignal, nullptr, SIGSEGV, 128 + SIGSEGV,
     "Segmentation fault"},
    {"SIGSEGV with a picture in a window", Where::kWindowPicture, Way::kSignal, nullptr, SIGSEGV,
     128 + SIGSEGV, "Segmentation fault"},
    {"SIGSEGV with a picture in the terminal", Where::kSixelPicture, Way::kSignal, nullptr,
     SIGSEGV, 128 + SIGSEGV, "Segmentation fault"},
    {"window's client killed at the server", Where::kWindowPicture, Way::kKillWindow, nullptr, 0,
     kLostDisplayExitCode, kLostDisplay},
    {"end of piped input at the line wait", Where::kAtPrompt, Way::kPipedInput, "0.3", 0, 255,
     "^C"},
    {"end of piped input at the key wait", Where::kAtPrompt, Way::kPipedInput, "7\n", 0, 255, "^C"},
    {"end of piped input at the picture's wait", Where::kWindowPrompt, Way::kPipedInput, "0.3\n",
     0, 255, "^C"},
    {"end of piped input at the question after a picture", Where::kWindowPrompt,
     Way::kPipedInput, "0.3\n\n4\n\n", 0, 255, "^C"},
    {"end of piped input at the calculator's question", Where::kWindowPrompt, Way::kPipedInput,
     "0.3\n\n4\n\nq1\n0.0329\n", 0, 255, "^C"},
    // A hostile environment.
    {"driver file a FIFO", Where::kWindowPrompt, Way::kKeys, "0.3\r", 0, 1, kGraphicsError,
     Hostile::kDriverFifo},
    {"driver file a link to the terminal", Where::kWindowPrompt, Way::kKeys, "0.3\r", 0, 1,
     kGraphicsError, Hostile::kDriverTerminal},
    {"window program a FIFO", Where::kWindowPrompt, Way::kKeys, "0.3\r", 0, 1, kGraphicsError,
     Hostile::kWindowProgramFifo},
    {"window destroyed by another client", Where::kWindowPicture, Way::kDestroyWindow, nullptr,
     0, kLostDisplayExitCode, kLostDisplay},
    {"stopped X server with the picture shown: Ctrl-C", Where::kWindowPicture,
     Way::kFreezeDisplay, "\x03", 0, 255, "^C"},
    {"window program crashes at the first frame", Where::kWindowPrompt, Way::kKeys, "0.3\r", 0, 1,
     kWindowFault, Hostile::kWindowCrash},
    {"silent display: no display past the deadline", Where::kAtPrompt, Way::kKeys, "0.3\r", 0, 1,
     kGraphicsError, Hostile::kSilentDisplay},
    {"silent display: the picture in the terminal", Where::kSixelPicture, Way::kKeys, "\x03", 0,
     255, "^C", Hostile::kSilentDisplay},
    {"silent display: Ctrl-C while it opens", Where::kOpening, Way::kKeys, "\x03", 0, 255, "^C",
     Hostile::kSilentDisplay},
    {"silent display: SIGINT while it opens", Where::kOpening, Way::kSignal, nullptr, SIGINT, 255,
     "^C", Hostile::kSilentDisplay},
    {"silent display: SIGTERM while it opens", Where::kOpening, Way::kSignal, nullptr, SIGTERM,
     128 + SIGTERM, "Terminated", Hostile::kSilentDisplay},
    {"stopped X server: no display past the deadline", Where::kAtPrompt, Way::kKeys, "0.3\r", 0, 1,
     kGraphicsError, Hostile::kStoppedDisplay},
    {"stopped X server: Ctrl-C while it opens", Where::kOpening, Way::kKeys, "\x03", 0, 255, "^C",
     Hostile::kStoppedDisplay},
    {"refused display: the picture in the terminal", Where::kSixelPicture, Way::kKeys, "\x03", 0,
     255, "^C", Hostile::kRefusedDisplay},
    {"authority file /dev/urandom: the picture in a window", Where::kWindowPicture, Way::kKeys,
     "\x03", 0, 255, "^C", Hostile::kEndlessAuthority},
    {"authority file /dev/urandom, authorisation wanted", Where::kAtPrompt, Way::kKeys, "0.3\r", 0,
     1, kGraphicsError, Hostile::kWantsAuthority, kAuthorisationText},
    {"terminal not reading: SIGTERM", Where::kPausedPicture, Way::kSignal, nullptr, SIGTERM,
     128 + SIGTERM, "Terminated"},
    {"terminal not reading: SIGHUP", Where::kPausedPicture, Way::kSignal, nullptr, SIGHUP,
     128 + SIGHUP, "Hangup"},
    {"terminal not reading: SIGQUIT", Where::kPausedPicture, Way::kSignal, nullptr, SIGQUIT,
     128 + SIGQUIT, "Quit"},
    {"terminal not reading: Ctrl-C", Where::kPausedPicture, Way::kKeys, "\x03", 0, 255, "^C"},
    {"a megabyte pasted at the prompt, then Ctrl-C", Where::kAtPrompt, Way::kPaste, "\x03", 0, 255,
     "^C"},
    {"a megabyte pasted with a picture open, then Ctrl-C", Where::kSixelPicture, Way::kPaste,
     "\x03", 0, 255, "^C"},
    {"a megabyte through a pipe", Where::kAtPrompt, Way::kPipedPaste, nullptr, 0, 255, kRefusal},
};

// The display or the window program gone at the moments where the two processes' ends can
// meet in either order; each row a test of its own, to be run many times over. The window
// program's fault and the lost display each show only their own message.
constexpr Case kWindowProgramCases[] = {
    {"X server gone with a picture open", Where::kWindowPicture, Way::kStopDisplay, nullptr, 0,
     kLostDisplayExitCode, kLostDisplay, Hostile::kNone, kWindowFault},
    {"X server gone at the filter menu", Where::kWindowMenu, Way::kStopDisplay, "4\r", 0,
     kLostDisplayExitCode, kLostDisplay, Hostile::kNone, kWindowFault},
    {"X server gone as the first frame is shown", Where::kFirstFrame, Way::kStopDisplay, nullptr,
     0, kLostDisplayExitCode, kLostDisplay, Hostile::kNone, kWindowFault},
    {"X server stopped with a picture open, the next picture asked for", Where::kWindowPicture,
     Way::kFreezeDisplay, "\r4\r", 0, kLostDisplayExitCode, kLostDisplay, Hostile::kNone,
     kWindowFault},
    {"window program stopped with a picture open", Where::kWindowPicture,
     Way::kStopWindowProgram, "\r4\r", 0, 1, kWindowFault, Hostile::kNone, kLostDisplay},
    {"window program hangs at the first frame", Where::kWindowPrompt, Way::kKeys, "0.3\r", 0, 1,
     kWindowFault, Hostile::kWindowHang, kLostDisplay},
};

constexpr std::size_t kPasteBytes = 1 << 20;
const std::string kPastedDigits(kPasteBytes, '1');

// A folder of the test's own, removed with what it holds.
class Folder {
 public:
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "grating-exit-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~Folder() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// An authority file whose one entry (for any display) is a cookie no client here knows, so that
// an X server given it wants that cookie from each client.
void WriteAuthorityFile(const std::filesystem::path& path) {
  std::string entry;
  const auto field = [&](std::string_view bytes) {
    entry += static_cast<char>(bytes.size() >> 8);
    entry += static_cast<char>(bytes.size() & 0xFF);
    entry += bytes;
  };
  entry += "\xff\xff";  // any family
  field("");            // any address
  field("");            // any display number
  field("MIT-MAGIC-COOKIE-1");
  field("0123456789abcdef");
  std::ofstream(path, std::ios::binary) << entry;
}

// Everything a row sets up, and the program's command line in it.
struct Scene {
  std::optional<XvfbServer> server;
  std::unique_ptr<XClient> x;
  std::optional<DisplayPort> port;
  Folder folder;
  std::string program = kGratingProgram;
  std::string working_directory = kBuildFolder;
  std::vector<std::pair<std::string, std::string>> environment;
};

// Builds the row's environment; false (with a failure) when it cannot be made.
bool SetUpScene(const Case& c, Scene& scene) {
  bool made = true;
  const bool needs_display = c.where == Where::kWindowPrompt || c.where == Where::kWindowPicture ||
                            c.where == Where::kWindowMenu || c.where == Where::kFirstFrame;
  const std::filesystem::path folder = scene.folder.path();
  if (needs_display || c.hostile == Hostile::kStoppedDisplay ||
      c.hostile == Hostile::kWantsAuthority) {
    std::vector<std::string> arguments;
    if (c.hostile == Hostile::kWantsAuthority) {
      WriteAuthorityFile(folder / "server.auth");
      arguments = {"-auth", (folder / "server.auth").string()};
    }
    if (auto started = XvfbServer::Start(kDefaultTimeout, arguments)) {
      scene.server.emplace(std::move(*started));
    }
    EXPECT_TRUE(scene.server) << "Xvfb does not start";
    if (!scene.server) return false;
    scene.environment.emplace_back("DISPLAY", scene.server->display());
  }
  if (needs_display) {
    scene.x = std::make_unique<XClient>(scene.server->display());
    made = scene.x->connected();
    EXPECT_TRUE(made) << "no X connection of the test's own";
  }
  std::error_code error;
  switch (c.hostile) {
    case Hostile::kNone: break;
    case Hostile::kDriverFifo:
    case Hostile::kDriverTerminal:
      scene.working_directory = folder.string();
      if (c.hostile == Hostile::kDriverFifo) {
        made = mkfifo((folder / "EGAVGA.BGI").c_str(), 0600) == 0;
      } else {
        std::filesystem::create_symlink("/dev/tty", folder / "EGAVGA.BGI", error);
      }
      break;
    case Hostile::kWindowCrash:
    case Hostile::kWindowHang:
    case Hostile::kWindowProgramFifo:
      // A copy of the program with its driver file, and beside it a FIFO where its window
      // program would be, or the window program's twin that fails on purpose.
      scene.program = (folder / "grating").string();
      scene.working_directory = folder.string();
      std::filesystem::copy_file(kGratingProgram, scene.program, error);
      std::filesystem::copy_file(std::filesystem::path(kBuildFolder) / "EGAVGA.BGI",
                                 folder / "EGAVGA.BGI", error);
      if (c.hostile == Hostile::kWindowProgramFifo) {
        made = mkfifo((folder / "grating-window").c_str(), 0600) == 0;
        break;
      }
      std::filesystem::copy_file(GRATING_WINDOW_WITH_FAULTS, folder / "grating-window", error);
      scene.environment.emplace_back("GRATING_WINDOW_FAULT",
                                     c.hostile == Hostile::kWindowCrash ? "crash" : "hang");
      break;
    case Hostile::kSilentDisplay:
    case Hostile::kRefusedDisplay:
      scene.port.emplace(c.hostile == Hostile::kSilentDisplay);
      made = scene.port->number >= 0;
      scene.environment.emplace_back("DISPLAY", scene.port->display());
      break;
    case Hostile::kStoppedDisplay: kill(scene.server->pid(), SIGSTOP); break;
    case Hostile::kEndlessAuthority:
    case Hostile::kWantsAuthority:
      scene.environment.emplace_back("XAUTHORITY", "/dev/urandom");
      break;
  }
  EXPECT_FALSE(error) << error.message();
  EXPECT_TRUE(made) << "the row's environment cannot be made";
  return made && !error;
}

PtyOptions OptionsFor(const Case& c, const Scene& scene) {
  PtyOptions options;
  std::string command = ShellQuote(scene.program);
  if (c.way == Way::kPipedInput) command = "printf '%s' " + ShellQuote(c.keys) + " | " + command;
  if (c.way == Way::kPipedPaste) {
    command = "{ head -c " + std::to_string(kPasteBytes) + " /dev/zero | tr '\\0' 1; echo; } | " +
              command;
  }
  // As make runs it: a shell in the same process group, which would hear a break key turned into
  // SIGINT by the terminal.
  command = "trap 'echo " + std::string(kShellInterrupted) + "' INT; " + command;
  options.command = WithSettingsReportByBash(command);
  options.working_directory = scene.working_directory;
  options.environment = scene.environment;
  if (c.where == Where::kSixelPicture || c.where == Where::kPausedPicture) {
    UseSixelTerminal(options);
  }
  return options;
}

// Waits without reading the terminal until the process has ended (or is a zombie).
bool WaitUntilGone(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto fields = StatFields(pid);
    if (!fields || fields->empty() || (*fields)[0] == "Z") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Waits until the window shows something other than black: its first frame is on the display.
bool WaitUntilDrawn(XClient& x, XWindowId window, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    if (const auto image = x.Screenshot(window)) {
      for (const std::uint32_t pixel : image->pixels) {
        if (pixel != 0) return true;
      }
    }
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// Takes the row's way out and checks the end.
void TakeTheWayOut(const Case& c) {
  {
    Scene scene;
    if (!SetUpScene(c, scene)) return;
    PtySession session(OptionsFor(c, scene));
    std::unique_ptr<XClient>& x = scene.x;

    std::optional<XWindowId> window;
    std::optional<pid_t> program;
    if (c.way != Way::kPipedInput && c.way != Way::kPipedPaste) {
      ASSERT_TRUE(session.WaitForText(kPrompt, 20s)) << session.screen().Text();
      program = FindChildRunning(session.pid(), scene.program, 5s);
      ASSERT_TRUE(program) << "the program's process is not found";
      if (c.where == Where::kWindowPicture || c.where == Where::kWindowMenu ||
          c.where == Where::kFirstFrame) {
        session.Type("0.3\r");
        window = x->WaitForWindow(10s);
        ASSERT_TRUE(window) << "no picture window";
        if (c.where == Where::kWindowPicture) {
          ASSERT_TRUE(WaitUntilDrawn(*x, *window, 10s)) << "the picture is not shown";
        }
        if (c.where == Where::kWindowMenu) {
          session.Type("\r");
          ASSERT_TRUE(session.WaitForText(kFilterMenu, 10s)) << session.screen().Text();
          ASSERT_TRUE(x->WaitUntilGone(*window, 10s)) << "the window stays";
        }
      } else if (c.where == Where::kSixelPicture) {
        session.Type("0.3\r");
        ASSERT_TRUE(session.WaitForOutput("\x1bP9;1;0q")) << "no sixel picture";
        session.ReadFor(200ms);
        EXPECT_FALSE(session.screen().cursor_visible()) << "the picture hides the cursor";
      } else if (c.where == Where::kOpening) {
        session.Type("0.3\r");
        session.ReadFor(500ms);
      } else if (c.where == Where::kPausedPicture) {
        session.Type("0.3\r");
        ASSERT_TRUE(session.WaitForOutput("\x1bP9;1;0q")) << "no sixel picture";
        session.ReadFor(200ms);
        // The pictures fill the terminal's buffer, and the program waits to write the rest.
        for (int i = 0; i < 40; ++i) {
          session.Resize(i % 2 == 0 ? 111 : 110, 40);
          session.Type("x");
          std::this_thread::sleep_for(10ms);
        }
        std::this_thread::sleep_for(300ms);
      }
    }

    const auto start = std::chrono::steady_clock::now();
    switch (c.way) {
      case Way::kKeys: session.Type(c.keys); break;
      case Way::kSignal: ASSERT_EQ(kill(*program, c.signal_number), 0); break;
      case Way::kStopDisplay:
        x.reset();  // this test's own connection goes first
        scene.server.reset();
        if (c.keys != nullptr) session.Type(c.keys);
        break;
      case Way::kStopWindowProgram: {
        const std::optional<pid_t> window_program =
            FindChildRunning(*program, GRATING_WINDOW_PROGRAM, 5s);
        ASSERT_TRUE(window_program) << "the window program's process is not found";
        ASSERT_EQ(kill(*window_program, SIGSTOP), 0);
        session.Type(c.keys);
        break;
      }
      case Way::kKillWindow: {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", *window);
        const ProcessResult xkill = RunWithoutTerminal(
            {"xkill", "-display", scene.server->display(), "-id", id}, std::nullopt, kBuildFolder);
        ASSERT_EQ(xkill.exit_code, 0) << xkill.output;
        break;
      }
      case Way::kDestroyWindow: x->DestroyWindow(*window); break;
      case Way::kFreezeDisplay:
        ASSERT_TRUE(x->PixelAt(*window, 0, 0).has_value()) << "the window is not shown";
        kill(scene.server->pid(), SIGSTOP);
        std::this_thread::sleep_for(200ms);
        session.Type(c.keys);
        break;
      case Way::kPaste:
        EXPECT_TRUE(session.Paste(kPastedDigits, 20s)) << "the paste was not taken";
        session.Type(c.keys);
        break;
      case Way::kPipedInput:
      case Way::kPipedPaste: break;
    }
    if (c.where == Where::kPausedPicture) {
      // The program ends while the terminal still reads nothing.
      EXPECT_TRUE(WaitUntilGone(*program, 10s)) << "the program waits for the terminal";
    }

    ASSERT_TRUE(session.WaitForExit(20s)) << "still running: " << session.screen().Text();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::optional<SettingsReport> report = ParseSettingsReport(session.output());
    ASSERT_TRUE(report) << session.output();
    EXPECT_EQ(report->exit_code, c.exit_code) << session.screen().Text();
    EXPECT_EQ(report->after, report->before) << "terminal settings changed";
    EXPECT_EQ(session.output().find(kShellInterrupted), std::string::npos)
        << "the shell was interrupted";
    // A terminal that does not read when the program ends gets its settings back, but not the
    // output of the way out, which the program does not wait to write; the picture it was cut
    // in may swallow the shell's text.
    if (c.where != Where::kPausedPicture) {
      EXPECT_TRUE(session.screen().cursor_visible()) << "cursor left hidden";
      EXPECT_TRUE(session.screen().Contains(c.shown)) << session.screen().Text();
    }
    if (c.not_shown != nullptr) {
      EXPECT_EQ(session.output().find(c.not_shown), std::string::npos) << session.screen().Text();
    }
    if (c.way == Way::kPipedInput && c.keys[0] == '7') {
      EXPECT_TRUE(session.screen().Contains(kRefusal)) << "the key wait was reached";
    }
    if (c.way == Way::kPipedInput && std::string_view(c.keys).ends_with("\n\n4\n\n")) {
      EXPECT_TRUE(session.screen().Contains(kPictureQuestion)) << "the question was reached";
    }
    if (c.way == Way::kPipedInput && std::string_view(c.keys).ends_with("0.0329\n")) {
      EXPECT_TRUE(session.screen().Contains(expected::kGreenResultLine)) << "the result was shown";
    }
    if (c.where == Where::kSixelPicture && c.hostile != Hostile::kNone) {
      EXPECT_NE(session.output().find("\x1bP9;1;0q"), std::string::npos) << "no picture";
    }
    // The table of the ways out, for the record.
    std::printf("| %-52s | %3d | %6.2f s | %-9s | %-7s |\n", c.name, report->exit_code, seconds,
                report->after == report->before ? "unchanged" : "CHANGED",
                session.screen().cursor_visible() ? "shown" : "HIDDEN");
    if (c.way == Way::kFreezeDisplay) kill(scene.server->pid(), SIGCONT);
    if (x && window) {
      EXPECT_TRUE(x->WaitUntilGone(*window, 5s)) << "the window stays";
    }
  }
}

// Each row of the table a test of its own, named after the row, so that the rows run side by side.
class EveryWayOut : public testing::TestWithParam<Case> {};

TEST_P(EveryWayOut, GivesTheTerminalBack) {
  SCOPED_TRACE(GetParam().name);
  TakeTheWayOut(GetParam());
}

class WindowProgramEnd : public testing::TestWithParam<Case> {};

TEST_P(WindowProgramEnd, EndsWithItsOwnCodeAndMessage) {
  SCOPED_TRACE(GetParam().name);
  TakeTheWayOut(GetParam());
}

// The rows' names, as test names: letters and digits only, each word capitalised ("window's"
// one word).
std::string RowName(const testing::TestParamInfo<Case>& info) {
  std::string name;
  bool upper = true;
  for (const char* letter = info.param.name; *letter != '\0'; ++letter) {
    if (*letter == '\'') continue;
    if (std::isalnum(static_cast<unsigned char>(*letter)) == 0) {
      upper = true;
      continue;
    }
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*letter))) : *letter;
    upper = false;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(ExitPaths, EveryWayOut, testing::ValuesIn(kCases), RowName);
INSTANTIATE_TEST_SUITE_P(ExitPaths, WindowProgramEnd, testing::ValuesIn(kWindowProgramCases),
                         RowName);

}  // namespace
}  // namespace grating::e2e
