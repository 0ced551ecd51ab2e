// SPDX-License-Identifier: MIT
// The terminal console in a real pseudo-terminal, through the small probe program: every way out
// gives the terminal back as it was found.
#include <signal.h>

#include <gtest/gtest.h>

#include <string>

#include "support/programs.h"
#include "support/pty_session.h"

namespace grating::e2e {
namespace {

PtyOptions ProbeUnderShell(int columns = 80) {
  PtyOptions options;
  options.command = WithSettingsReport(ShellQuote(kTerminalProbe));
  options.working_directory = kBuildFolder;
  options.columns = columns;
  return options;
}

pid_t ProbePid(const PtySession& session) {
  const std::string& output = session.output();
  const std::size_t at = output.find("probe pid=");
  return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + 10);
}

TEST(TerminalWaysOutTest, TerminalGivenBackOnEveryWayOut) {
  struct Case {
    const char* name;
    const char* keys;  // typed, or
    int signal_number; // sent to the probe
    int exit_code;
    bool break_shown;  // "^C" and a line end
    const char* message = nullptr;  // on the screen afterwards
  };
  constexpr Case kCases[] = {
      {"q", "q", 0, 0, false},
      {"ctrl-c", "\x03", 0, 255, true},
      {"ctrl-c typed after other keys", "uv\x03w", 0, 255, true},
      {"SIGINT", nullptr, SIGINT, 255, true},
      {"SIGTERM", nullptr, SIGTERM, 128 + SIGTERM, false},
      {"SIGHUP", nullptr, SIGHUP, 128 + SIGHUP, false},
      {"SIGQUIT", nullptr, SIGQUIT, 128 + SIGQUIT, false},
      {"SIGSEGV", "s", 0, 128 + SIGSEGV, false},
      {"abort", "a", 0, 128 + SIGABRT, false},
      {"floating-point trap", "f", 0, 128 + SIGFPE, false},
      {"uncaught exception", "e", 0, 128 + SIGABRT, false},
      {"exit past EndProgram", "x", 0, 3, false},
      {"allocation failure", "m", 0, 1, false, "grating: не хватает памяти, программа завершена."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PtySession session(ProbeUnderShell());
    ASSERT_TRUE(session.WaitForText("probe pid="));
    ASSERT_FALSE(session.screen().cursor_visible()) << "the probe hides the cursor";
    if (c.keys != nullptr) {
      session.Type(c.keys);
    } else {
      const pid_t probe = ProbePid(session);
      ASSERT_GT(probe, 0);
      ASSERT_EQ(kill(probe, c.signal_number), 0);
    }
    ASSERT_TRUE(session.WaitForExit()) << session.output();
    const std::optional<SettingsReport> report = ParseSettingsReport(session.output());
    ASSERT_TRUE(report) << session.output();
    EXPECT_EQ(report->exit_code, c.exit_code);
    EXPECT_EQ(report->after, report->before) << "terminal settings changed";
    EXPECT_TRUE(session.screen().cursor_visible());
    EXPECT_EQ(session.screen().Contains("^C"), c.break_shown) << session.screen().Text();
    if (c.message != nullptr) {
      EXPECT_TRUE(session.screen().Contains(c.message)) << session.screen().Text();
    }
  }
}

TEST(TerminalWaysOutTest, TerminalGivenBackWhenTheOutputGoes) {
  // The probe's output goes into a pipe whose reader ends at once: a write after that ends the
  // probe by SIGPIPE (the key makes it write, should all its start-up output come earlier).
  PtyOptions options;
  options.command = WithSettingsReport(ShellQuote(kTerminalProbe) + " | :");
  options.working_directory = kBuildFolder;
  PtySession session(options);
  session.ReadFor(milliseconds(300));
  session.Type("x");
  ASSERT_TRUE(session.WaitForExit()) << session.output();
  const std::optional<SettingsReport> report = ParseSettingsReport(session.output());
  ASSERT_TRUE(report) << session.output();
  EXPECT_EQ(report->after, report->before) << "terminal settings changed";
}

TEST(TerminalWaysOutTest, TerminalGivenBackWithTheOutputElsewhere) {
  // Keys from the terminal, output into a file: raw mode all the same, and restored.
  PtyOptions options;
  options.command = WithSettingsReport(ShellQuote(kTerminalProbe) + " >/dev/null");
  options.working_directory = kBuildFolder;
  PtySession session(options);
  ASSERT_TRUE(session.WaitForOutput("stty-before="));
  session.ReadFor(milliseconds(300));  // the probe starts
  session.Type("\x03");
  ASSERT_TRUE(session.WaitForExit()) << session.output();
  const std::optional<SettingsReport> report = ParseSettingsReport(session.output());
  ASSERT_TRUE(report) << session.output();
  EXPECT_EQ(report->exit_code, 255);
  EXPECT_EQ(report->after, report->before) << "terminal settings changed";
  EXPECT_FALSE(session.screen().Contains("^C")) << "written into the file";
}

TEST(TerminalKeysTest, KeysArriveInThePcForm) {
  PtyOptions options;
  options.command = {kTerminalProbe};
  options.working_directory = kBuildFolder;
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText("probe pid="));
  // F1, Up with Ctrl, Del, ф, Ctrl-S, a lone Esc, Backspace, Enter, a lone Esc at the end.
  session.Type("\x1bOP\x1b[1;5A\x1b[3~ф\x13");
  ASSERT_TRUE(session.WaitForText("key=19"));
  session.Type("\x1b");
  ASSERT_TRUE(session.WaitForText("key=27"));
  session.Type("\x7f\r\x1b");
  ASSERT_TRUE(session.WaitForText("key=13"));
  session.ReadFor(milliseconds(300));  // the Esc timeout
  session.Type("q");
  ASSERT_EQ(session.WaitForExit(), 0);
  const std::string expected =
      "probe pid=" + std::to_string(session.pid()) +
      "\nkey=0\nkey=59\nkey=0\nkey=72\nkey=0\nkey=83\nkey=228\nkey=19\nkey=27\nkey=8\nkey=13\nkey=27";
  EXPECT_EQ(session.screen().Text(), expected);
}

TEST(TerminalEchoTest, EchoedLineErasedAcrossTheRightEdge) {
  struct Case {
    const char* name;
    int columns;
    int typed;
    int erased;  // by Backspace; -1 for Esc
    std::string row1;
    std::string row2;
  };
  const Case kCases[] = {
      {"esc, 80 columns", 80, 100, -1, "ok", "line=ok"},
      {"esc, 40 columns", 40, 100, -1, "ok", "line=ok"},
      {"backspace over one wrap", 40, 45, 6, std::string(39, 'x') + "o", "k"},
      {"backspace over two wraps", 40, 85, 85, "ok", "line=ok"},
      {"backspace to the edge", 40, 40, 1, std::string(39, 'x') + "o", "k"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PtyOptions options;
    options.command = {kTerminalProbe};
    options.working_directory = kBuildFolder;
    options.columns = c.columns == 40 ? 80 : c.columns;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText("probe pid="));
    // The 40-column cases start at 80: the console learns the new width from SIGWINCH.
    if (c.columns != options.columns) session.Resize(c.columns, options.rows);
    session.Type("l" + std::string(static_cast<std::size_t>(c.typed), 'x'));
    session.Type(c.erased < 0 ? std::string("\x1b") : std::string(static_cast<std::size_t>(c.erased), '\x7f'));
    if (c.erased < 0) session.ReadFor(milliseconds(200));  // the Esc timeout
    session.Type("ok\r");
    ASSERT_TRUE(session.WaitForText("line=")) << session.screen().Text();
    EXPECT_EQ(session.screen().Row(1), c.row1);
    EXPECT_EQ(session.screen().Row(2), c.row2);
    session.Type("q");
    EXPECT_EQ(session.WaitForExit(), 0);
  }
}

}  // namespace
}  // namespace grating::e2e
