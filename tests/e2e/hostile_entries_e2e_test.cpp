// SPDX-License-Identifier: MIT
// Hostile entries at every dialogue of the built exercise, in one session in a pseudo-terminal,
// with the pictures in a window on a virtual X server of the test's own: lines of 126 and 127
// characters, control characters, escape sequences and terminal replies typed as keys, malformed
// UTF-8, Cyrillic in number fields, numbers at and beyond the limits of the formats, the
// $-hexadecimal forms, Enter held down, and a flood of function and cursor keys at every key
// wait. Each entry must get its dialogue's answer (the refusal, the picture, or the result),
// the dialogue must come back for the next entry, and no "inf" or "nan" may ever be shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/expected_texts.h"
#include "support/process_probe.h"
#include "support/programs.h"
#include "support/pty_session.h"

namespace grating::e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kFocalPrompt = expected::kFocalLengthPrompt;
constexpr std::string_view kFocalRefusal = expected::kFocalLengthRefusal;
constexpr std::string_view kMenuFirstLine = expected::kFilterMenu;
constexpr std::string_view kFilterRefusal = expected::kFilterRefusal;
constexpr std::string_view kPictureQuestion = expected::kPictureQuestion;
constexpr std::string_view kFormula = expected::kFormula;
constexpr std::string_view kOrderPrompt = expected::kOrderPrompt;
constexpr std::string_view kCalculatorRefusal = expected::kCalculatorRefusal;
constexpr std::string_view kResult = expected::kResultStart;
constexpr std::string_view kExitQuestion = expected::kExitQuestion;

constexpr std::chrono::milliseconds kAnswerTimeout = 15s;

using Clock = std::chrono::steady_clock;

// The time a row took, for the table: entry, answer and the dialogue's return.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Function and cursor keys as terminals send them, each a whole sequence.
constexpr std::string_view kFunctionKeys[] = {
    "\x1bOP", "\x1bOQ", "\x1b[15~", "\x1b[24~", "\x1b[A", "\x1b[B", "\x1b[1;5C", "\x1b[3~",
    "\x1b[[A", "\x1b[2~", "\x1b[6~", "\x1bOH",
};

std::vector<std::string> FunctionKeyFlood(int count) {
  std::vector<std::string> keys;
  for (int i = 0; i < count; ++i) keys.emplace_back(kFunctionKeys[i % std::size(kFunctionKeys)]);
  return keys;
}

std::vector<std::string> Repeated(std::string_view key, int count) {
  return std::vector<std::string>(static_cast<std::size_t>(count), std::string(key));
}

std::vector<std::string> Line(std::string_view text) { return {std::string(text) + "\r"}; }

// Keys typed in pieces of whole keys, reading the output in between, so that neither side's
// buffer fills while the other waits and no escape sequence is cut by a pause; a key longer than
// a piece is a paste, typed in one go.
void TypeKeys(PtySession& session, const std::vector<std::string>& keys) {
  std::string piece;
  for (const std::string& key : keys) {
    if (key.size() > 256) {
      if (!piece.empty()) session.Type(piece);
      piece.clear();
      EXPECT_TRUE(session.Paste(key, kAnswerTimeout)) << "the paste was not taken";
      continue;
    }
    if (piece.size() + key.size() > 256) {
      session.Type(piece);
      session.ReadFor(5ms);
      piece.clear();
    }
    piece += key;
  }
  if (!piece.empty()) session.Type(piece);
}

// The number of times `text` stands in the output after `from`.
std::size_t CountAfter(const std::string& output, std::size_t from, std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = output.find(text, from); at != std::string::npos;
       at = output.find(text, at + text.size())) {
    ++count;
  }
  return count;
}

// Reads until `text` appears in the output after `from`; its position there.
std::optional<std::size_t> WaitForOutputAfter(PtySession& session, std::size_t from,
                                              std::string_view text) {
  std::optional<std::size_t> found;
  session.WaitUntil(
      [&](const VirtualTerminal&) {
        const std::size_t at = session.output().find(text, from);
        if (at != std::string::npos) found = at;
        return found.has_value();
      },
      kAnswerTimeout);
  return found;
}

// Reads until the program is quiet: everything typed has been read, it sleeps (waits for a key),
// and it has written nothing for a while. A program that a busy machine keeps from running is not
// quiet, however long it writes nothing.
void WaitForQuiet(PtySession& session) {
  const auto sleeping = [&session] {
    const auto fields = StatFields(session.pid());
    return fields && !fields->empty() && (*fields)[0] == "S";
  };
  std::size_t size = session.output().size();
  for (int i = 0; i < 400; ++i) {
    session.ReadFor(60ms);
    if (session.output().size() == size && session.UnreadInput() == 0 && sleeping()) return;
    size = session.output().size();
  }
}

bool ShowsInfinityOrNan(std::string_view output) {
  std::string lower(output);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("inf") != std::string::npos || lower.find("nan") != std::string::npos;
}

const std::string kLong126 = "0.3" + std::string(123, '0');   // 0.3, 126 characters
const std::string kLong127 = "0.3" + std::string(124, '0');   // the 127th is not taken
const std::string kOnes126(126, '1');
const std::string kPastedMegabyte(1 << 20, '1');  // a megabyte of digits pasted in one go
const std::string kControlCharacters = [] {
  std::string text;
  for (char c = 1; c < 32; ++c) {
    if (c != 3 && c != 8 && c != 10 && c != 13 && c != 27) text += c;
  }
  return text;
}();
// Cursor keys, function keys, a terminal reply, a mode change and a title string typed as keys.
constexpr std::string_view kSequences =
    "\x1b[A\x1b[B\x1b[15~\x1bOP\x1b[1;5C\x1b[?1049h\x1b[6n\x1b]0;title\x07\x1b[12;40R\x1b[200~";
constexpr std::string_view kMalformedUtf8 = "\xff\xfe\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80\xe2\x82";

// --- The focal length entry: every entry but the last is refused; the last is accepted. -------

struct FocalRow {
  const char* name;
  std::vector<std::string> keys;
  bool accepted;
};

std::vector<FocalRow> FocalRows() {
  return {
      {"126 characters of digits", Line(kOnes126), false},
      {"127 characters of digits", Line(kOnes126 + "1"), false},
      {"Cyrillic", Line("ф"), false},
      {"control characters", Line(kControlCharacters), false},
      {"control characters and a digit", Line(kControlCharacters + "1"), false},
      {"escape sequences and a digit", Line(std::string(kSequences) + "5"), false},
      {"malformed UTF-8 around 5", Line(std::string(kMalformedUtf8) + "5" + "\xc3"), false},
      {"Cyrillic behind a number", Line("0.3ф"), false},
      {"Cyrillic inside a number", Line("0.ф3"), false},
      {"1e4932 (an Extended, no Real6)", Line("1e4932"), false},
      {"1e4933 (beyond Extended)", Line("1e4933"), false},
      {"1e4999 (exponent beyond 4998)", Line("1e4999"), false},
      {"2e38 (beyond Real6)", Line("2e38"), false},
      {"1e-5000", Line("1e-5000"), false},
      {"1e-4950 (below the denormals)", Line("1e-4950"), false},
      {"0", Line("0"), false},
      {"65535", Line("65535"), false},
      {"65536", Line("65536"), false},
      {"2147483648", Line("2147483648"), false},
      {"$3", Line("$3"), false},
      {"0$3", Line("0$3"), false},
      {"Enter held down: 4001 presses", Repeated("\r", 4001), false},
      {"a digit held down: 3000 presses, then Enter", Repeated("7", 3000), false},
      {"a megabyte of digits pasted, then Enter", Line(kPastedMegabyte), false},
      {"126 characters that make 0.3", Line(kLong126), true},
  };
}

// --- The filter choice --------------------------------------------------------------------------

struct FilterRow {
  const char* name;
  std::vector<std::string> keys;
  bool accepted;  // the picture shown, else the refusal
};

std::vector<FilterRow> FilterRows() {
  return {
      {"126 characters", Line("4" + std::string(125, ' ')), false},
      {"127 characters, seven of them 0000004", Line("0000004" + std::string(120, '9')), true},
      {"Cyrillic", Line("ф"), false},
      {"control characters", Line(kControlCharacters), false},
      {"escape sequences and 5", Line(std::string(kSequences) + "5"), true},
      {"malformed UTF-8 around 2", Line(std::string(kMalformedUtf8) + "2" + "\xc3"), true},
      {"Cyrillic behind a number", Line("4ф"), false},
      {"1e4932", Line("1e4932"), false},
      {"1e4933", Line("1e4933"), false},
      {"2e38", Line("2e38"), false},
      {"0", Line("0"), false},
      {"65535", Line("65535"), false},
      {"65536", Line("65536"), false},
      {"65540 (4 in 16 bits)", Line("65540"), false},
      {"2147483648", Line("2147483648"), false},
      {"$4", Line("$4"), false},
      {"0$4", Line("0$4"), false},
      {"Enter held down: 4001 presses", Repeated("\r", 4001), false},
      {"a megabyte of digits pasted, then Enter", Line(kPastedMegabyte), false},
  };
}

// --- The wavelength calculator ------------------------------------------------------------------

struct CalculatorRow {
  const char* name;
  std::vector<std::string> keys;  // both lines
  const char* result;             // the number shown, or nullptr for the refusal
  std::size_t refusals = 1;       // for a refusal: how many the keys bring, one a pass
};

std::vector<std::string> Lines(std::string_view order, std::string_view distance) {
  return {std::string(order) + "\r", std::string(distance) + "\r"};
}

std::vector<CalculatorRow> CalculatorRows() {
  return {
      {"valid", Lines("1", "0.0329"), "5.451"},
      {"126-character distance", Lines("1", "0.0329" + std::string(120, '0')), "5.451"},
      {"127-character distance", Lines("1", "0.0329" + std::string(121, '0')), "5.451"},
      {"126-character order", Lines(kOnes126, "0.0329"), nullptr},
      {"escape sequences", Lines(std::string(kSequences) + "1", std::string(kSequences) + "0.0329"),
       "5.451"},
      {"malformed UTF-8", Lines(std::string(kMalformedUtf8) + "2",
                                std::string(kMalformedUtf8) + "0.0329\xc3"), "2.725"},
      {"Cyrillic order", Lines("ф", "0.0329"), nullptr},
      {"control characters", Lines(kControlCharacters, kControlCharacters), nullptr},
      {"Cyrillic behind the order", Lines("1ф", "0.0329"), nullptr},
      {"Cyrillic behind the distance", Lines("1", "0.0329ф"), nullptr},
      {"distance 1e4932 (no Real6)", Lines("1", "1e4932"), nullptr},
      {"distance 1e4933 (beyond Extended)", Lines("1", "1e4933"), nullptr},
      {"distance 1e4999 (exponent beyond 4998)", Lines("1", "1e4999"), nullptr},
      {"distance 2e38 (no Real6)", Lines("1", "2e38"), nullptr},
      {"distance 1e38", Lines("1", "1e38"), "50.000"},
      {"distance 1e-5000 (exponent beyond 4998)", Lines("1", "1e-5000"), nullptr},
      {"distance 1e-4950 (below the denormals)", Lines("1", "1e-4950"), "0.000"},
      {"order 0", Lines("0", "0.0329"), nullptr},
      {"order 00 and distance 0", Lines("00", "0"), nullptr},
      {"order 65535", Lines("65535", "0.0329"), "0.000"},
      {"order 65535 at the greatest distance", Lines("65535", "1e38"), "0.001"},
      {"order 65536", Lines("65536", "0.0329"), nullptr},
      {"order 2147483648", Lines("2147483648", "0.0329"), nullptr},
      {"order $1", Lines("$1", "0.0329"), nullptr},
      {"order 0$1", Lines("0$1", "0.0329"), nullptr},
      {"order 1, distance $1", Lines("1", "$1"), nullptr},
      {"order 1, distance 0$1", Lines("1", "0$1"), nullptr},
      {"Enter held down: 4000 presses", Repeated("\r", 4000), nullptr, 2000},
      {"a megabyte pasted behind the distance", Lines("1", "0.0329" + std::string(1 << 20, '0')),
       "5.451"},
  };
}

class HostileEntries : public testing::Test {
 protected:
  void SetUp() override {
    std::optional<XvfbServer> started = XvfbServer::Start();
    ASSERT_TRUE(started) << "Xvfb does not start";
    server_.emplace(std::move(*started));
    PtyOptions options;
    options.command = {kGratingProgram};
    options.working_directory = kBuildFolder;
    options.environment.emplace_back("DISPLAY", server_->display());
    session_.emplace(options);
  }

  PtySession& session() { return *session_; }

  // A flood of function and cursor keys at a key wait; the first is the key, the rest go to the
  // line read that follows, which must ignore them.
  void FloodTheKeyWait() { TypeKeys(session(), FunctionKeyFlood(40)); }

  // The dialogue's line read is back on an empty line after `from`: once the program has gone
  // quiet, the last thing it wrote is `prompt` and its line end (CR LF, or CR CR LF where the
  // terminal adds a CR of its own).
  void ExpectPromptBack(std::size_t from, std::string_view prompt, const char* row) {
    ASSERT_TRUE(WaitForOutputAfter(session(), from, prompt))
        << row << ": the dialogue did not come back\n" << session().screen().Text();
    WaitForQuiet(session());
    const std::string& output = session().output();
    const std::size_t at = output.rfind(prompt);
    const std::string rest = output.substr(at + prompt.size());
    EXPECT_TRUE(rest.ends_with("\n") && rest.find_first_not_of("\r\n") == std::string::npos)
        << row << ": something follows the prompt\n" << session().screen().Text();
    ASSERT_TRUE(session().running()) << row;
  }

  std::optional<XvfbServer> server_;
  std::optional<PtySession> session_;
};

TEST_F(HostileEntries, EveryDialogueAnswersAndComesBack) {
  ASSERT_TRUE(session().WaitForText(kFocalPrompt, 20s)) << session().screen().Text();

  for (const FocalRow& row : FocalRows()) {
    SCOPED_TRACE(row.name);
    const Clock::time_point start = Clock::now();
    const std::size_t from = session().output().size();
    TypeKeys(session(), row.keys);
    if (row.accepted) {
      // The overview opens; a flood of keys and Enter at its wait bring the filter menu.
      TypeKeys(session(), FunctionKeyFlood(40));
      session().Type("\r");
      ASSERT_TRUE(WaitForOutputAfter(session(), from, kMenuFirstLine))
          << "not accepted\n" << session().screen().Text();
      EXPECT_EQ(session().output().find(kFocalRefusal, from), std::string::npos);
      break;
    }
    if (row.keys.back().back() != '\r') session().Type("\r");
    const auto refusal = WaitForOutputAfter(session(), from, kFocalRefusal);
    ASSERT_TRUE(refusal) << "no refusal\n" << session().screen().Text();
    WaitForQuiet(session());
    FloodTheKeyWait();
    ExpectPromptBack(session().output().size(), kFocalPrompt, row.name);
    std::printf("| focal length | %-45s | refused  | %5.2f s |\n", row.name, SecondsSince(start));
  }
  std::printf("| focal length | %-45s | accepted |\n", FocalRows().back().name);
  ExpectPromptBack(0, "6-красный", "the filter menu");

  for (const FilterRow& row : FilterRows()) {
    SCOPED_TRACE(row.name);
    const Clock::time_point start = Clock::now();
    const std::size_t from = session().output().size();
    TypeKeys(session(), row.keys);
    if (row.accepted) {
      // The picture waits for Enter, a flood of keys notwithstanding; then the question waits
      // for a key, which the next flood gives (no q among them).
      WaitForQuiet(session());
      EXPECT_EQ(session().output().find(kFilterRefusal, from), std::string::npos) << "refused";
      TypeKeys(session(), FunctionKeyFlood(40));
      session().Type("\r");
      ASSERT_TRUE(WaitForOutputAfter(session(), from, kPictureQuestion))
          << "no picture\n" << session().screen().Text();
    } else {
      ASSERT_TRUE(WaitForOutputAfter(session(), from, kFilterRefusal))
          << "no refusal\n" << session().screen().Text();
    }
    WaitForQuiet(session());
    const std::size_t before_key = session().output().size();
    FloodTheKeyWait();
    ExpectPromptBack(before_key, "6-красный", row.name);
    std::printf("| filter       | %-45s | %s | %5.2f s |\n", row.name,
                row.accepted ? "picture " : "refused ", SecondsSince(start));
  }

  // q after a picture leaves the filter choice for the calculator.
  {
    const std::size_t from = session().output().size();
    session().Type("3\r");
    WaitForQuiet(session());
    session().Type("\r");
    ASSERT_TRUE(WaitForOutputAfter(session(), from, kPictureQuestion));
    session().Type("q");
    ExpectPromptBack(from, kOrderPrompt, "the calculator");
  }

  for (const CalculatorRow& row : CalculatorRows()) {
    SCOPED_TRACE(row.name);
    const Clock::time_point start = Clock::now();
    const std::size_t from = session().output().size();
    TypeKeys(session(), row.keys);
    if (row.result != nullptr) {
      const auto result = WaitForOutputAfter(session(), from, kResult);
      ASSERT_TRUE(result) << "no result\n" << session().screen().Text();
      ASSERT_TRUE(WaitForOutputAfter(session(), *result, kExitQuestion));
      const std::string& output = session().output();
      const std::size_t number_at = *result + kResult.size();
      const std::size_t unit_at = output.find("E-7", number_at);
      ASSERT_NE(unit_at, std::string::npos);
      EXPECT_EQ(output.substr(number_at, unit_at - number_at), row.result);
      EXPECT_EQ(output.find(kCalculatorRefusal, from), std::string::npos) << "refused as well";
      WaitForQuiet(session());
      FloodTheKeyWait();
    } else {
      ASSERT_TRUE(WaitForOutputAfter(session(), from, kCalculatorRefusal))
          << "no refusal\n" << session().screen().Text();
      // Every pass of the keys is answered before the next row's keys come.
      EXPECT_TRUE(session().WaitUntil([&](const VirtualTerminal&) {
        return CountAfter(session().output(), from, kCalculatorRefusal) >= row.refusals;
      }, kAnswerTimeout)) << CountAfter(session().output(), from, kCalculatorRefusal);
      EXPECT_EQ(session().output().find(kResult, from), std::string::npos) << "a result as well";
    }
    // The next pass: the formula line and the order prompt, on an empty line.
    ASSERT_TRUE(WaitForOutputAfter(session(), from, kFormula));
    ExpectPromptBack(from, kOrderPrompt, row.name);
    std::printf("| calculator   | %-45s | %-8s | %5.2f s |\n", row.name,
                row.result != nullptr ? row.result : "refused", SecondsSince(start));
  }

  // The exercise still ends as it should.
  session().Type("1\r0.0329\r");
  ASSERT_TRUE(session().WaitForText(kExitQuestion));
  session().Type("q");
  EXPECT_EQ(session().WaitForExit(), 0) << session().screen().Text();
  EXPECT_FALSE(ShowsInfinityOrNan(session().output())) << "an infinity or NaN was shown";
}

}  // namespace
}  // namespace grating::e2e
