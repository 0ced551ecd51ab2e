// SPDX-License-Identifier: MIT
// The built exercise in a pseudo-terminal and with standard input that is no terminal.
#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "support/expected_texts.h"
#include "support/process_probe.h"
#include "support/programs.h"
#include "support/pty_session.h"

namespace grating::e2e {
namespace {

constexpr const char* kPrompt = expected::kFocalLengthPrompt.data();
constexpr const char* kRefusal = expected::kFocalLengthRefusal.data();

PtyOptions Exercise(std::string shell_command, int columns = 80) {
  PtyOptions options;
  options.command = WithSettingsReport(shell_command);
  options.working_directory = kBuildFolder;
  options.columns = columns;
  return options;
}

TEST(SessionTest, CtrlCAtThePromptEndsWith255AndLeavesTheTerminalAsFound) {
  PtySession session(Exercise(ShellQuote(kGratingProgram)));
  ASSERT_TRUE(session.WaitForText(kPrompt)) << session.screen().Text();
  session.Type("0.2");
  ASSERT_TRUE(session.WaitUntil([](const VirtualTerminal& screen) { return screen.Row(1) == "0.2"; }));
  session.Type("\x03");
  ASSERT_TRUE(session.WaitForExit()) << session.screen().Text();
  const std::optional<SettingsReport> report = ParseSettingsReport(session.output());
  ASSERT_TRUE(report) << session.output();
  EXPECT_EQ(report->exit_code, 255);
  EXPECT_EQ(report->after, report->before);
  EXPECT_EQ(session.screen().Row(0), kPrompt);
  EXPECT_EQ(session.screen().Row(1), "0.2^C");
  EXPECT_TRUE(session.screen().cursor_visible());
}

// --help and --version, in a terminal or not, print and end with 0: nothing is cleared, no mode
// is set, the exercise does not start; any other argument leaves the exercise as it is.
TEST(SessionTest, HelpAndVersionPrintWithoutStartingTheExercise) {
  PtyOptions options;
  options.command = WithSettingsReport(ShellQuote(kGratingProgram) + " --help");
  options.working_directory = kBuildFolder;
  PtySession session(options);
  ASSERT_TRUE(session.WaitForExit()) << session.screen().Text();
  const std::optional<SettingsReport> report = ParseSettingsReport(session.output());
  ASSERT_TRUE(report) << session.output();
  EXPECT_EQ(report->exit_code, 0);
  EXPECT_EQ(report->after, report->before);
  EXPECT_NE(session.output().find("Использование: grating"), std::string::npos) << session.output();
  EXPECT_NE(session.output().find("Usage: grating"), std::string::npos);
  EXPECT_EQ(session.output().find("\x1b["), std::string::npos) << "the screen is left alone";
  EXPECT_EQ(session.output().find(kPrompt), std::string::npos);

  const ProcessResult version =
      RunWithoutTerminal({kGratingProgram, "--version"}, std::nullopt, kBuildFolder);
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.output, std::string("grating ") + GRATING_VERSION + "\n");
#if defined(GRATING_WINDOW_PROGRAM)
  // The window program, which the exercise starts, says what it is when started by hand.
  const ProcessResult window =
      RunWithoutTerminal({GRATING_WINDOW_PROGRAM, "--version"}, std::nullopt, kBuildFolder);
  EXPECT_EQ(window.exit_code, 0);
  EXPECT_EQ(window.output, std::string("grating-window ") + GRATING_VERSION + "\n");
#endif

  PtyOptions other;
  other.command = {kGratingProgram, "extra", "-x"};
  other.working_directory = kBuildFolder;
  PtySession exercise(other);
  ASSERT_TRUE(exercise.WaitForText(kPrompt)) << exercise.screen().Text();
  exercise.Type("\x03");
  EXPECT_EQ(exercise.WaitForExit(), 255);
}

// The first screen is the screen cleared once and the prompt, and nothing else: the terminal is
// asked what pictures it shows only after it, in a write of its own.
TEST(SessionTest, TheFirstScreenIsTheClearedScreenAndThePrompt) {
  PtyOptions options;
  options.command = {kGratingProgram};
  options.working_directory = kBuildFolder;
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kPrompt)) << session.screen().Text();
  session.ReadFor(milliseconds(200));
  // CR LF, of which the terminal's output processing makes CR CR LF.
  const std::string first_screen = std::string("\x1b[H\x1b[2J") + kPrompt + "\r\r\n";
  EXPECT_EQ(session.output().substr(0, first_screen.size()), first_screen);
  EXPECT_EQ(session.output().substr(first_screen.size()).find("\x1b[c") != std::string::npos,
            true) << "asked after the prompt";
  session.Type("\x03");
  EXPECT_EQ(session.WaitForExit(), 255);
}

TEST(SessionTest, KeysEditedAtThePrompt) {
  struct Case {
    int columns;
    int entry_row;  // below the prompt, which wraps on a narrow terminal
  };
  constexpr Case kCases[] = {{80, 1}, {40, 2}};
  for (const Case& c : kCases) {
    const int columns = c.columns;
    const int entry_row = c.entry_row;
    SCOPED_TRACE(columns);
    PtySession session(Exercise(ShellQuote(kGratingProgram), columns));
    ASSERT_TRUE(session.WaitUntil([entry_row](const VirtualTerminal& screen) {
      return screen.Row(0).starts_with("Введите") && screen.cursor_row() == entry_row &&
             screen.cursor_column() == 0;
    })) << session.screen().Text();
    // Cursor and function keys are ignored, Cyrillic is echoed, Esc deletes the line.
    session.Type("0\x1b[A.\x1b[1;5C3\x1bOP\x1b[15~ф");
    ASSERT_TRUE(session.WaitForText("0.3ф")) << session.screen().Text();
    EXPECT_EQ(session.screen().Row(entry_row), "0.3ф");
    session.Type("\x1b");
    session.ReadFor(milliseconds(200));
    EXPECT_EQ(session.screen().Row(entry_row), "");
    // A line longer than the terminal is wide, deleted back by Backspace.
    session.Type(std::string(100, '7'));
    ASSERT_TRUE(session.WaitForText(std::string(static_cast<std::size_t>(columns), '7')));
    session.Type(std::string(100, '\x7f') + "5");
    ASSERT_TRUE(session.WaitForText("5"));
    session.ReadFor(milliseconds(100));
    EXPECT_EQ(session.screen().Row(entry_row), "5");
    EXPECT_EQ(session.screen().Row(entry_row + 1), "");
    session.Type("\x03");
    ASSERT_TRUE(session.WaitForExit());
    const std::optional<SettingsReport> report = ParseSettingsReport(session.output());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->exit_code, 255);
    EXPECT_EQ(report->after, report->before);
  }
}

// Standard input that is no terminal ends the program at its end, as Ctrl-C does.
struct InputCase {
  const char* name;
  std::optional<std::string> input;  // nothing: /dev/null
  bool refused;                      // the refusal is shown before the end
};
const InputCase kInputCases[] = {
    {"/dev/null", std::nullopt, false},
    {"empty pipe", std::string(), false},
    {"line cut by the end", std::string("0.3"), false},
    {"refused entry, then no key", std::string("7\n"), true},
    {"refused entry and a key, then no line", std::string("7\nx0.2"), true},
};

TEST(SessionTest, InputWithoutTerminalEndsWith255) {
  for (const InputCase& c : kInputCases) {
    SCOPED_TRACE(c.name);
    const ProcessResult result = RunWithoutTerminal({kGratingProgram}, c.input, kBuildFolder);
    ASSERT_TRUE(result.exit_code) << "still running at the timeout";
    EXPECT_EQ(*result.exit_code, 255) << result.output;
    EXPECT_NE(result.output.find(kPrompt), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(kRefusal) != std::string::npos, c.refused);
    EXPECT_TRUE(result.output.ends_with("^C\r\n")) << result.output;
  }
}

TEST(SessionTest, PipedInputWithTheTerminalAsOutput) {
  for (const InputCase& c : kInputCases) {
    SCOPED_TRACE(c.name);
    std::string command = ShellQuote(kGratingProgram);
    if (c.input) {
      command = "printf '%s' " + ShellQuote(*c.input) + " | " + command;
    } else {
      command += " </dev/null";
    }
    PtySession session(Exercise(command));
    ASSERT_TRUE(session.WaitForExit()) << session.screen().Text();
    const std::optional<SettingsReport> report = ParseSettingsReport(session.output());
    ASSERT_TRUE(report) << session.output();
    EXPECT_EQ(report->exit_code, 255);
    EXPECT_EQ(report->after, report->before);
    EXPECT_TRUE(session.screen().Contains("^C"));
    EXPECT_EQ(session.output().find(kRefusal) != std::string::npos, c.refused);
  }
}

TEST(SessionTest, ClosedInputEndsWith255) {
  PtySession session(Exercise(ShellQuote(kGratingProgram) + " <&-"));
  ASSERT_TRUE(session.WaitForExit()) << session.screen().Text();
  const std::optional<SettingsReport> report = ParseSettingsReport(session.output());
  ASSERT_TRUE(report) << session.output();
  EXPECT_EQ(report->exit_code, 255);
  EXPECT_TRUE(session.screen().Contains(kPrompt));
  EXPECT_TRUE(session.screen().Contains("^C"));
}

// The whole exercise: the pictures open in a window on a virtual display, and the keys typed at
// the terminal reach them too.
TEST(SessionTest, FullRunEndsWithZeroAndLeavesTheCalculatorOnTheScreen) {
  std::optional<XvfbServer> display = XvfbServer::Start();
  ASSERT_TRUE(display) << "Xvfb does not start";
  PtyOptions options = Exercise(ShellQuote(kGratingProgram));
  options.environment = {{"DISPLAY", display->display()}};
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kPrompt)) << session.screen().Text();
  session.Type("0.3\r");
  // The overview waits for Enter.
  session.Type("\r");
  ASSERT_TRUE(session.WaitForText(expected::kFilterMenu)) << session.screen().Text();
  session.Type("4\r");
  // The green filter's picture waits for Enter, then the question.
  session.Type("\r");
  ASSERT_TRUE(session.WaitForText(expected::kPictureQuestion)) << session.screen().Text();
  session.Type("q");
  ASSERT_TRUE(session.WaitForText(expected::kOrderPrompt)) << session.screen().Text();
  session.Type("1\r");
  ASSERT_TRUE(session.WaitForText(expected::kDistancePrompt));
  session.Type("0.0329\r");
  ASSERT_TRUE(session.WaitForText(expected::kExitQuestion)) << session.screen().Text();
  session.Type("q");
  ASSERT_TRUE(session.WaitForExit()) << session.screen().Text();
  const std::optional<SettingsReport> report = ParseSettingsReport(session.output());
  ASSERT_TRUE(report) << session.output();
  EXPECT_EQ(report->exit_code, 0) << session.screen().Text();
  EXPECT_EQ(report->after, report->before);
  // The calculator's lines stay, above what the shell wrote after the program.
  const std::string screen = session.screen().Text();
  const std::string expected_lines =
      "lambda=d*sin(fi)/m , tg(fi)=l/L , sin(fi)=sin(arctg(l/L))\n"
      "Введите порядок максимума m:\n"
      "1\n"
      "Введите расстояние до максимума l(в метрах!!!):\n"
      "0.0329\n"
      "Длина волны = 5.451E-7\n"
      "Для выхода нажмите Q\n";
  EXPECT_NE(screen.find(expected_lines), std::string::npos) << screen;
}

}  // namespace
}  // namespace grating::e2e

namespace grating::e2e {
namespace {

// A picture inside the terminal is fitted to the terminal again as soon as it is resized, with
// no key typed: narrowed to 90 columns (of 6 pixels, as the terminal's answer to the text-area
// query says), the window cannot hold it and a note says how large it must be; widened again, the
// picture comes back; Enter still leaves it.
TEST(SessionTest, APictureInTheTerminalIsFittedAgainAtOnceAfterAResize) {
  PtyOptions options;
  options.command = {kGratingProgram};
  options.working_directory = kBuildFolder;
  UseSixelTerminal(options);
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kPrompt)) << session.screen().Text();
  session.Type("0.3\r");
  constexpr std::string_view kSixelStart = "\x1bP9;1;0q";
  ASSERT_TRUE(session.WaitForOutput(kSixelStart)) << "no sixel picture";
  session.ReadFor(std::chrono::milliseconds(300));
  const std::size_t first = session.output().find(kSixelStart);
  ASSERT_EQ(session.output().find(kSixelStart, first + 1), std::string::npos);
  session.Resize(90, options.rows);
  ASSERT_TRUE(session.WaitForText("Окно терминала мало для картинки.")) << session.screen().Text();
  EXPECT_TRUE(session.WaitForText("Нужно не меньше 107 на 38 знаков, сейчас 90 на 40."))
      << session.screen().Text();
  EXPECT_EQ(session.output().find(kSixelStart, first + 1), std::string::npos);
  session.Resize(110, options.rows);
  ASSERT_TRUE(session.WaitUntil(
      [&](const VirtualTerminal&) {
        return session.output().find(kSixelStart, first + 1) != std::string::npos;
      },
      std::chrono::milliseconds(5000)))
      << "not sent again after the resize";
  session.Type("\r");
  ASSERT_TRUE(session.WaitForText(expected::kFilterMenu)) << session.screen().Text();
  session.Type("\x03");
  EXPECT_EQ(session.WaitForExit(), 255);
}

// A terminal far away: it answers the probe only after `delay` (a slow link), or sends a long
// graphics answer before the real ones. The student types the focal length before the answer
// comes; the whole session still shows both pictures and ends with 0, and nothing of the answer
// is left on the terminal for the shell (read back after the program by cat).
TEST(SlowTerminalTest, LateOrLongAnswersStillGiveBothPictures) {
  struct Case {
    const char* name;
    milliseconds delay;
    std::string before;  // sent ahead of the answers
  };
  const Case cases[] = {
      {"0.4 s", milliseconds(400), ""},
      {"0.9 s", milliseconds(900), ""},
      {"1.6 s", milliseconds(1600), ""},
      {"a 100 KB graphics answer first", milliseconds(0),
       "\x1b_Gi=1;" + std::string(100'000, 'E') + "\x1b\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions options;
    options.command = {"/bin/sh", "-c",
                       ShellQuote(kGratingProgram) +
                           "; echo rc=$?; stty -icanon min 0 time 5; cat -v; echo end"};
    options.working_directory = kBuildFolder;
    UseSixelTerminal(options);
    options.answer_queries = false;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kPrompt)) << session.screen().Text();
    ASSERT_TRUE(session.WaitForOutput("\x1b[c"));
    const auto asked = std::chrono::steady_clock::now();
    session.Type("0.3\r");
    std::this_thread::sleep_until(asked + c.delay);
    session.Type(c.before + "\x1b[4;520;660t\x1b[?63;4;22c");
    ASSERT_TRUE(session.WaitForOutput("\x1bP9;1;0q")) << "no overview";
    session.Type("\r");
    ASSERT_TRUE(session.WaitForText(expected::kFilterMenu)) << session.screen().Text();
    session.Type("4\r");
    ASSERT_TRUE(session.WaitUntil([&](const VirtualTerminal&) {
      const std::size_t first = session.output().find("\x1bP9;1;0q");
      return session.output().find("\x1bP9;1;0q", first + 1) != std::string::npos;
    })) << "no filter picture";
    session.Type("\r");
    session.ReadFor(milliseconds(200));
    session.Type("q1\r0.0329\rq");
    ASSERT_TRUE(session.WaitForText("end", milliseconds(10'000))) << session.screen().Text();
    const std::string& output = session.output();
    const std::size_t rc = output.rfind("rc=");
    ASSERT_NE(rc, std::string::npos);
    EXPECT_EQ(output.substr(rc, 4), "rc=0");
    EXPECT_EQ(output.find("[?63", rc), std::string::npos) << "an answer left for the shell";
    EXPECT_EQ(session.WaitForExit(), 0);
  }
}

// The terminal answers the probe with a reply it begins and never ends (a DCS or APC string
// without its terminator, device attributes cut off), or with one split over two reads; the
// student types the focal length at once. The digits reach the prompt, and nothing of the reply
// does.
TEST(SlowTerminalTest, KeysTypedAfterAnUnfinishedReplyReachThePrompt) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // each read by the program before the next is sent
  };
  const Case cases[] = {
      {"dcs without its terminator", {"\x1bP"}},
      {"apc without its terminator", {"\x1b_Gi=1"}},
      {"device attributes cut off", {"\x1b[?62;4"}},
      {"device attributes split", {"\x1b[?62;", "22c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyOptions options;
    options.command = {kGratingProgram};
    options.working_directory = kBuildFolder;
    options.answer_queries = false;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kPrompt)) << session.screen().Text();
    ASSERT_TRUE(session.WaitForOutput("\x1b[c"));
    for (const std::string& piece : c.pieces) {
      // Each piece is read by itself: the next is sent once the program has read it.
      const std::optional<long long> before = BytesRead(session.pid());
      ASSERT_TRUE(before);
      session.Type(piece);
      const auto give_up = std::chrono::steady_clock::now() + kDefaultTimeout;
      while (BytesRead(session.pid()).value_or(0) < *before + static_cast<long long>(piece.size()) &&
             std::chrono::steady_clock::now() < give_up) {
        session.ReadFor(milliseconds(1));
      }
      ASSERT_EQ(session.UnreadInput(), 0u) << "the program does not read";
    }
    session.Type("0.3");
    EXPECT_TRUE(session.WaitUntil(
        [](const VirtualTerminal& screen) { return screen.Row(1) == "0.3"; }))
        << session.screen().Text();
    session.Type("\x03");
    EXPECT_EQ(session.WaitForExit(), 255);
    EXPECT_EQ(session.screen().Row(1), "0.3^C") << testing::PrintToString(session.output());
  }
}

// The output gone with SIGPIPE ignored (a closed pipe), a full disk, or closed before the start:
// the program ends at once with exit code 1 and says why on standard error, in Russian, instead
// of reading keys with nothing shown.
TEST(LostOutputTest, EndsWithOneAtOnceSayingWhyInRussian) {
  const std::string program = ShellQuote(kGratingProgram);
  struct Case {
    std::string script;
    const char* reason;
  };
  const Case kCases[] = {
      {"trap '' PIPE; { " + program + "; echo rc=$? >&2; } | head -c 10 >/dev/null",
       "канал закрыт читающей стороной"},
      {program + " >/dev/full; echo rc=$?", "на диске нет места"},
      {program + " >&-; echo rc=$?", "стандартный вывод закрыт"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.script);
    PtyOptions options;
    options.command = {"/bin/sh", "-c", c.script};
    options.working_directory = kBuildFolder;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText("rc=", milliseconds(5000))) << session.screen().Text();
    EXPECT_TRUE(session.screen().Contains("rc=1")) << session.screen().Text();
    EXPECT_TRUE(session.screen().Contains(std::string("grating: вывод не удаётся записать: ") +
                                          c.reason))
        << session.screen().Text();
    // None of the C library's English texts of an error.
    for (int error = 1; error < 134; ++error) {
      const std::string english = std::strerror(error);
      EXPECT_EQ(session.output().find(english), std::string::npos) << english;
    }
    session.WaitForExit();
  }
}

// A terminal that refuses raw mode: the program runs in a process group that has lost its shell
// (its parent gone, the shell still holding the terminal), where the terminal refuses its
// settings. The program says so on standard error, in Russian, and goes on (it ends when the
// terminal goes).
TEST(RawModeRefusedTest, SaysSoInRussian) {
  char pattern[] = "/tmp/grating-raw-mode-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string err = std::string(pattern) + "/err";
  // The inner process waits until the subshell that started it has gone, so that its process
  // group has no parent in the session any more.
  const std::string script =
      "set -m; exec 3<&0; ( s=$BASHPID; ( while kill -0 $s 2>/dev/null; do sleep 0.01; done; " +
      ShellQuote(kGratingProgram) + " <&3 2>" + ShellQuote(err) + " ) & ); sleep 60";
  PtyOptions options;
  options.command = {"/bin/bash", "-c", script};
  options.working_directory = kBuildFolder;
  PtySession session(options);
  const std::string line =
      "grating: терминал не удаётся перевести в посимвольный режим: ошибка ввода-вывода\n";
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + milliseconds(20'000);
  while (text.find(line) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    session.ReadFor(milliseconds(20));
    std::ifstream file(err);
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(text, line);
  for (int error = 1; error < 134; ++error) {
    EXPECT_EQ(text.find(std::strerror(error)), std::string::npos) << std::strerror(error);
  }
  std::error_code removed;
  std::filesystem::remove_all(pattern, removed);
}

// A terminal whose TERM says it shows no images is not asked whether it does: without a display
// the first picture fails at once with the graphics error. A terminal of another name is asked
// (and, never answering here, fails the picture only after the question's deadline).
TEST(TextOnlyTerminalTest, IsNotAskedAndTheFirstPictureFails) {
  struct Case {
    const char* term;
    bool asked;
  };
  constexpr Case kCases[] = {
      {"dumb", false}, {"linux", false}, {"vt100", false}, {"vt220", false},
      {"xterm-256color", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.term);
    PtyOptions options;
    options.command = {kGratingProgram};
    options.working_directory = kBuildFolder;
    options.term = c.term;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText("Введите фокусное расстояние")) << session.screen().Text();
    session.Type("0.3\r");
    EXPECT_EQ(session.WaitForExit(), 1);
    EXPECT_TRUE(session.screen().Contains(expected::kGraphicsNotInitialized))
        << session.screen().Text();
    const std::string& output = session.output();
    for (const std::string_view question : {"\x1b[c", "\x1b[14t", "\x1b_G"}) {
      EXPECT_EQ(output.find(question) != std::string::npos, c.asked) << "question " << static_cast<int>(question.size()) << " bytes, ending " << question.back();
    }
  }
}

// In a KOI8-R, CP1251 or EUC-JP locale (made by localedef where missing), the prompts come out
// in that set and a Cyrillic letter typed in it is read as that letter: the line editor echoes
// it back in the set, also when its two bytes (EUC-JP) come in reads apart; a byte that begins
// no character of the set is dropped alone, and the letter typed after it still comes.
TEST(CharacterSetTest, PromptsAndTypedLettersInTheLocalesSet) {
  char pattern[] = "/tmp/grating-locales-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  struct Case {
    const char* locale;
    const char* source;  // of localedef
    const char* charmap;
    const char* iconv_name;
    const char* undecodable;  // a byte that begins no character of the set; nullptr: none
  };
  for (const Case& c : {Case{"ru_RU.KOI8-R", "ru_RU", "KOI8-R", "KOI8-R", nullptr},
                        Case{"ru_RU.CP1251", "ru_RU", "CP1251", "CP1251", "\x98"},
                        Case{"ja_JP.EUC-JP", "ja_JP", "EUC-JP", "EUC-JP", "\xFF"}}) {
    SCOPED_TRACE(c.locale);
    const auto made = RunWithoutTerminal(
        {"localedef", "-i", c.source, "-f", c.charmap, folder + "/" + c.locale}, std::nullopt, "");
    ASSERT_TRUE(made.exit_code.has_value() && *made.exit_code <= 1) << made.output;
    // localedef may warn and still make nothing (its sources, Debian's locales, missing).
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / c.locale / "LC_CTYPE"))
        << "localedef made no " << c.locale << " (are the locale sources installed?): "
        << made.output;
    PtyOptions options;
    options.command = {kGratingProgram};
    options.working_directory = kBuildFolder;
    options.environment = {{"LOCPATH", folder}, {"LC_ALL", c.locale}};
    const auto in_set = RunWithoutTerminal({"iconv", "-f", "UTF-8", "-t", c.iconv_name},
                                           std::string(kPrompt), "");
    ASSERT_EQ(in_set.exit_code, 0);
    // "ж" typed in the set is echoed as "ж" in the set.
    const auto letter = RunWithoutTerminal({"iconv", "-f", "UTF-8", "-t", c.iconv_name},
                                           std::string("ж"), "");
    ASSERT_EQ(letter.exit_code, 0);
    PtySession session(options);
    EXPECT_TRUE(session.WaitForOutput(in_set.output)) << "the prompt in the set";
    EXPECT_EQ(session.output().find("Введите"), std::string::npos) << "no UTF-8";
    // The terminal is asked what pictures it shows once the prompt is out; then all is quiet.
    EXPECT_TRUE(session.WaitForOutput("\x1b[c")) << "no question after the prompt";
    // What came since `before` once as much as the letter has come, and a moment more.
    const auto echo_since = [&](std::size_t before) {
      session.WaitUntil([&](const VirtualTerminal&) {
        return session.output().size() >= before + letter.output.size();
      });
      session.ReadFor(milliseconds(100));
      return session.output().substr(before);
    };
    std::size_t before = session.output().size();
    session.Type(letter.output);
    EXPECT_EQ(echo_since(before), letter.output);
    if (letter.output.size() > 1) {
      SCOPED_TRACE("its bytes in reads apart");
      before = session.output().size();
      session.Type(letter.output.substr(0, 1));
      session.ReadFor(milliseconds(200));
      EXPECT_EQ(session.output().substr(before), "") << "echoed before the letter is whole";
      session.Type(letter.output.substr(1));
      EXPECT_EQ(echo_since(before), letter.output);
    }
    if (c.undecodable != nullptr) {
      SCOPED_TRACE("after a byte that begins no character");
      before = session.output().size();
      session.Type(c.undecodable + letter.output);
      EXPECT_EQ(echo_since(before), letter.output);
    }
    session.Type("\x03");
    EXPECT_EQ(session.WaitForExit(), 255);
  }
  std::filesystem::remove_all(folder);
}


constexpr std::string_view kPictureStart = "\x1bP9;1;0q";
constexpr const char* kFilterMenu = expected::kFilterMenu.data();
constexpr const char* kFilterQuestion = expected::kPictureQuestion.data();
constexpr const char* kOrderPrompt = expected::kOrderPrompt.data();

// The terminal behind a process's standard input, opened from outside as a shell has it.
class TerminalOf {
 public:
  explicit TerminalOf(pid_t pid)
      : fd_(open(("/proc/" + std::to_string(pid) + "/fd/0").c_str(), O_RDWR | O_NOCTTY)) {}
  ~TerminalOf() {
    if (fd_ >= 0) close(fd_);
  }
  TerminalOf(const TerminalOf&) = delete;
  TerminalOf& operator=(const TerminalOf&) = delete;
  bool open_() const { return fd_ >= 0; }
  termios Settings() const {
    termios settings{};
    tcgetattr(fd_, &settings);
    return settings;
  }
  // Line mode with echo, as a shell puts it while the program is stopped.
  void LineMode() const {
    termios settings = Settings();
    settings.c_lflag |= ICANON | ECHO;
    settings.c_iflag |= ICRNL;
    tcsetattr(fd_, TCSANOW, &settings);
  }
  void Write(std::string_view bytes) const {
    [[maybe_unused]] const ssize_t written = write(fd_, bytes.data(), bytes.size());
  }

 private:
  int fd_;
};

bool InLineMode(const termios& settings) {
  return (settings.c_lflag & ICANON) != 0 || (settings.c_lflag & ECHO) != 0;
}

// Typed at the terminal, `keys` come back exactly as `echo` (once, by the program) and nothing
// else.
void ExpectEcho(PtySession& session, std::string_view keys, std::string_view echo) {
  // What the program still writes before it waits goes first.
  for (std::size_t size = 0; size != session.output().size();) {
    size = session.output().size();
    session.ReadFor(milliseconds(200));
  }
  const std::size_t before = session.output().size();
  session.Type(keys);
  session.ReadFor(milliseconds(300));
  EXPECT_EQ(session.output().substr(before), echo);
}

// Stopped from outside (SIGTSTP, which the program takes, or SIGSTOP, which it cannot) while the
// shell of a job-control shell takes the terminal into line mode and writes on it, then continued:
// the program takes its key-by-key mode again and shows again what it showed; typed keys echo
// once and a single-key question answers at once, without Enter. Stopped and continued twice,
// it gives the terminal back at the second stop as at the first.
TEST(StopAndContinueTest, KeyByKeyModeAndTheScreenComeBack) {
  enum class Where : std::uint8_t { kAtPrompt, kPicture, kCalculator };
  struct Case {
    const char* name;
    Where where;
    int stop_signal;
    int stops;
  };
  constexpr Case kCases[] = {
      {"SIGTSTP at the prompt", Where::kAtPrompt, SIGTSTP, 1},
      {"SIGSTOP at the prompt", Where::kAtPrompt, SIGSTOP, 1},
      {"SIGTSTP at the prompt, twice", Where::kAtPrompt, SIGTSTP, 2},
      {"SIGTSTP with a picture in the terminal", Where::kPicture, SIGTSTP, 1},
      {"SIGSTOP with a picture in the terminal", Where::kPicture, SIGSTOP, 1},
      {"SIGTSTP with a picture in the terminal, twice", Where::kPicture, SIGTSTP, 2},
      {"SIGTSTP in the calculator", Where::kCalculator, SIGTSTP, 1},
      {"SIGSTOP in the calculator", Where::kCalculator, SIGSTOP, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PtyOptions options;
    options.command = {kGratingProgram};
    options.working_directory = kBuildFolder;
    UseSixelTerminal(options);
    options.own_process_group = true;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kPrompt)) << session.screen().Text();
    if (c.where != Where::kAtPrompt) {
      session.Type("0.3\r");
      ASSERT_TRUE(session.WaitForOutput(kPictureStart)) << "no picture";
      session.ReadFor(milliseconds(200));
    }
    if (c.where == Where::kCalculator) {
      session.Type("\r");
      ASSERT_TRUE(session.WaitForText(kFilterMenu)) << session.screen().Text();
      session.Type("4\r");
      ASSERT_TRUE(session.WaitUntil([&](const VirtualTerminal&) {
        return session.output().find(kPictureStart, session.output().find(kPictureStart) + 1) !=
               std::string::npos;
      })) << "no filter picture";
      session.Type("\r");
      ASSERT_TRUE(session.WaitForText(kFilterQuestion)) << session.screen().Text();
      session.Type("q");
      ASSERT_TRUE(session.WaitForText(kOrderPrompt)) << session.screen().Text();
    }
    const std::optional<pid_t> program =
        FindChildRunning(session.pid(), kGratingProgram, milliseconds(5000));
    ASSERT_TRUE(program) << "the program's process is not found";
    const TerminalOf terminal(*program);
    ASSERT_TRUE(terminal.open_());

    for (int stop = 1; stop <= c.stops; ++stop) {
      SCOPED_TRACE(testing::Message() << "stop " << stop);
      ASSERT_EQ(kill(*program, c.stop_signal), 0);
      ASSERT_TRUE(session.WaitUntil(
          [&](const VirtualTerminal&) {
            const auto fields = StatFields(*program);
            return fields && !fields->empty() && (*fields)[0] == "T";
          },
          milliseconds(5000)))
          << "not stopped";
      session.ReadFor(milliseconds(100));
      if (c.stop_signal == SIGTSTP) {
        // Taken, the stop gives the terminal back first.
        EXPECT_TRUE(InLineMode(terminal.Settings())) << "the terminal left in key-by-key mode";
        EXPECT_TRUE(session.screen().cursor_visible()) << "the cursor left hidden";
      }
      terminal.LineMode();
      terminal.Write("\r\n$ fg\r\n");
      ASSERT_TRUE(session.WaitForText("$ fg")) << session.screen().Text();
      const std::size_t continued = session.output().size();
      ASSERT_EQ(kill(*program, SIGCONT), 0);

      if (c.where == Where::kPicture) {
        EXPECT_TRUE(session.WaitUntil([&](const VirtualTerminal&) {
          return session.output().find(kPictureStart, continued) != std::string::npos;
        })) << "the picture is not shown again";
      } else {
        EXPECT_TRUE(session.WaitUntil([](const VirtualTerminal& screen) {
          return !screen.Contains("$ fg");
        })) << "the screen is not shown again: " << session.screen().Text();
        EXPECT_TRUE(
            session.screen().Contains(c.where == Where::kAtPrompt ? kPrompt : kOrderPrompt))
            << session.screen().Text();
      }
      session.ReadFor(milliseconds(200));
      EXPECT_FALSE(InLineMode(terminal.Settings())) << "key-by-key mode not taken again";
    }

    switch (c.where) {
      case Where::kAtPrompt:
        ExpectEcho(session, "7", "7");
        session.Type("\x03");
        EXPECT_EQ(session.WaitForExit(), 255);
        break;
      case Where::kPicture:
        session.Type("\r");
        ASSERT_TRUE(session.WaitForText(kFilterMenu)) << session.screen().Text();
        ExpectEcho(session, "4", "4");
        session.Type("\r");
        session.ReadFor(milliseconds(300));
        session.Type("\r");
        ASSERT_TRUE(session.WaitForText(kFilterQuestion)) << session.screen().Text();
        session.Type("q");
        EXPECT_TRUE(session.WaitForText(kOrderPrompt, milliseconds(3000)))
            << "q waits for Enter: " << session.screen().Text();
        session.Type("\x03");
        EXPECT_EQ(session.WaitForExit(), 255);
        break;
      case Where::kCalculator:
        ExpectEcho(session, "1", "1");
        session.Type("\r0.0329\r");
        ASSERT_TRUE(session.WaitForText(expected::kExitQuestion)) << session.screen().Text();
        session.Type("q");
        EXPECT_EQ(session.WaitForExit(milliseconds(3000)), 0) << "q waits for Enter";
        break;
    }
  }
}

// Without a shell that has job control (the program leads its own process group alone, as when
// a terminal window runs it directly), the system does not carry out a stop: the program, which
// gave the terminal back for it, takes it again at once and goes on as before.
TEST(StopAndContinueTest, AStopNotCarriedOutLeavesTheProgramAsItWas) {
  PtyOptions options;
  options.command = {kGratingProgram};
  options.working_directory = kBuildFolder;
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kPrompt)) << session.screen().Text();
  const TerminalOf terminal(session.pid());
  ASSERT_TRUE(terminal.open_());
  ASSERT_EQ(kill(session.pid(), SIGTSTP), 0);
  session.ReadFor(milliseconds(300));
  EXPECT_FALSE(InLineMode(terminal.Settings())) << "left in line mode";
  ExpectEcho(session, "7", "7");
  session.Type("\x03");
  EXPECT_EQ(session.WaitForExit(), 255);
}

// SIGTERM while a picture is in the terminal, where the program cannot open the terminal once
// more for its way out (it belongs to another user; no descriptor is left): the cursor is still
// shown again.
void ExpectCursorShownAfterSigterm(std::vector<std::string> command) {
  PtyOptions options;
  options.command = std::move(command);
  options.working_directory = kBuildFolder;
  UseSixelTerminal(options);
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kPrompt)) << session.screen().Text();
  session.Type("0.3\r");
  ASSERT_TRUE(session.WaitForOutput(kPictureStart)) << "no picture: " << session.screen().Text();
  session.ReadFor(milliseconds(200));
  ASSERT_FALSE(session.screen().cursor_visible()) << "the picture hides the cursor";
  const std::size_t before = session.output().size();
  ASSERT_EQ(kill(session.pid(), SIGTERM), 0);
  EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
  EXPECT_NE(session.output().find("\x1b[?25h", before), std::string::npos);
  EXPECT_TRUE(session.screen().cursor_visible());
}

TEST(SignalWayOutTest, CursorShownAsAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run the program as another user";
  // The terminal stays root's: the program cannot open it again by name.
  ExpectCursorShownAfterSigterm({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                 "--", kGratingProgram});
}

TEST(SignalWayOutTest, CursorShownWithFewDescriptors) {
  // The descriptors that the test runner leaves open go first: the program keeps 0, 1 and 2.
  ExpectCursorShownAfterSigterm(
      {"/bin/bash", "-c",
       "for fd in $(ls /proc/$$/fd); do [ \"$fd\" -gt 2 ] && eval \"exec $fd>&-\"; done; "
       "ulimit -n 5 && exec " + ShellQuote(kGratingProgram)});
}

}  // namespace
}  // namespace grating::e2e
