// Every way out of the built exercise, one row each: the exit status as the shell sees it, the
// terminal settings (stty -g) before and after, the cursor shown again, and what the screen
// holds afterwards. Each way is taken at the focal length prompt, or with a picture open in a
// window on a virtual X server or inside the terminal (sixel).
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "process_probe.h"
#include "programs.h"
#include "pty_session.h"
#include "window_x11.h"

namespace grating::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPrompt = "Введите фокусное расстояние линзы (от 0.25 до 0.35 метра):";
constexpr const char* kRefusal = "Некорректно задано фокусное расстояние линзы. Введите заново.";
constexpr const char* kPictureQuestion = "Для завершения работы со светофильтром нажмите Q";
constexpr const char* kGraphicsError = "BGI Error: Graphics not initialized (use InitGraph)";
constexpr const char* kLostDisplay = "Связь с дисплеем потеряна";
constexpr int kLostDisplayExitCode = 3;  // kLostDisplayExitCode of the window adapter

enum class Where {
  kAtPrompt,        // the focal length prompt, no display
  kWindowPrompt,    // the focal length prompt, with a display
  kWindowPicture,   // the overview picture open in its window
  kSixelPicture,    // the overview picture inside a sixel terminal
};

enum class Way {
  kKeys,         // typed at the terminal
  kSignal,       // sent to the program from outside
  kStopDisplay,  // the X server goes away
  kKillWindow,   // the window's client is killed at the server (xkill)
  kPipedInput,   // standard input a pipe holding `keys`, then its end
};

struct Case {
  const char* name;
  Where where;
  Way way;
  const char* keys;
  int signal_number;
  int exit_code;       // $? of the shell
  const char* shown;   // on the screen afterwards
};

constexpr Case kCases[] = {
    {"q after the calculator's result", Where::kWindowPrompt, Way::kKeys,
     "0.3\r\r4\r\rq1\r0.0329\rq", 0, 0, "Длина волны = 5.451E-7"},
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
    {"X server gone with a picture open", Where::kWindowPicture, Way::kStopDisplay, nullptr, 0,
     kLostDisplayExitCode, kLostDisplay},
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
};

PtyOptions OptionsFor(const Case& c, const std::optional<XvfbServer>& server) {
  PtyOptions options;
  std::string command = ShellQuote(kGratingProgram);
  if (c.way == Way::kPipedInput) command = "printf '%s' " + ShellQuote(c.keys) + " | " + command;
  options.command = WithSettingsReportByBash(command);
  options.working_directory = kBuildFolder;
  if (server) options.environment.emplace_back("DISPLAY", server->display());
  if (c.where == Where::kSixelPicture) UseSixelTerminal(options);
  return options;
}

TEST(ExitPathsTest, EveryWayOutGivesTheTerminalBack) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const bool needs_display = c.where == Where::kWindowPrompt || c.where == Where::kWindowPicture;
    std::optional<XvfbServer> server = needs_display ? XvfbServer::Start() : std::nullopt;
    std::unique_ptr<XClient> x;
    if (needs_display) {
      ASSERT_TRUE(server) << "Xvfb does not start";
      x = std::make_unique<XClient>(server->display());
      ASSERT_TRUE(x->connected());
    }
    PtySession session(OptionsFor(c, server));

    std::optional<XWindowId> window;
    if (c.way != Way::kPipedInput) {
      ASSERT_TRUE(session.WaitForText(kPrompt, 20s)) << session.screen().Text();
      if (c.where == Where::kWindowPicture) {
        session.Type("0.3\r");
        window = x->WaitForWindow(10s);
        ASSERT_TRUE(window) << "no picture window";
      } else if (c.where == Where::kSixelPicture) {
        session.Type("0.3\r");
        ASSERT_TRUE(session.WaitForOutput("\x1bP9;1;0q")) << "no sixel picture";
        session.ReadFor(200ms);
        EXPECT_FALSE(session.screen().cursor_visible()) << "the picture hides the cursor";
      }
    }

    switch (c.way) {
      case Way::kKeys: session.Type(c.keys); break;
      case Way::kSignal: {
        const auto program = FindChildRunning(session.pid(), kGratingProgram, 5s);
        ASSERT_TRUE(program) << "the program's process is not found";
        ASSERT_EQ(kill(*program, c.signal_number), 0);
        break;
      }
      case Way::kStopDisplay:
        x.reset();  // this test's own connection goes first
        server.reset();
        break;
      case Way::kKillWindow: {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", *window);
        const ProcessResult xkill = RunWithoutTerminal(
            {"xkill", "-display", server->display(), "-id", id}, std::nullopt, kBuildFolder);
        ASSERT_EQ(xkill.exit_code, 0) << xkill.output;
        break;
      }
      case Way::kPipedInput: break;
    }

    ASSERT_TRUE(session.WaitForExit(20s)) << "still running: " << session.screen().Text();
    const std::optional<SettingsReport> report = ParseSettingsReport(session.output());
    ASSERT_TRUE(report) << session.output();
    EXPECT_EQ(report->exit_code, c.exit_code) << session.screen().Text();
    EXPECT_EQ(report->after, report->before) << "terminal settings changed";
    EXPECT_TRUE(session.screen().cursor_visible()) << "cursor left hidden";
    EXPECT_TRUE(session.screen().Contains(c.shown)) << session.screen().Text();
    if (c.way == Way::kPipedInput && c.keys[0] == '7') {
      EXPECT_TRUE(session.screen().Contains(kRefusal)) << "the key wait was reached";
    }
    if (c.way == Way::kPipedInput && std::string_view(c.keys).ends_with("\n\n4\n\n")) {
      EXPECT_TRUE(session.screen().Contains(kPictureQuestion)) << "the question was reached";
    }
    if (c.way == Way::kPipedInput && std::string_view(c.keys).ends_with("0.0329\n")) {
      EXPECT_TRUE(session.screen().Contains("Длина волны = 5.451E-7")) << "the result was shown";
    }
    // The table of the ways out, for the record.
    std::printf("| %-50s | %3d | %-9s | %-7s | %s\n", c.name, report->exit_code,
                report->after == report->before ? "unchanged" : "CHANGED",
                session.screen().cursor_visible() ? "shown" : "HIDDEN", report->after.c_str());
    if (x && window) {
      EXPECT_TRUE(x->WaitUntilGone(*window, 5s)) << "the window stays";
    }
  }
}

}  // namespace
}  // namespace grating::e2e
