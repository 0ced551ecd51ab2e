// SPDX-License-Identifier: MIT
#include "platform/terminal_image/terminal_probe.h"

#include "platform/terminal_image/picture_placement.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/terminal/terminal_console.h"
#include "platform/terminal_image/terminal_image_adapter.h"
#include "platform_test_support.h"
#include "terminal_image_pty.h"
#include "terminal_image_test_frames.h"
#include "terminal_test_clock.h"

namespace grating {
namespace {

using namespace std::chrono_literals;

// The start of a graphics command about the probe's image, and the reply that accepts it.
const std::string kProbeImageCommand = "\x1b_Gi=" + std::to_string(kProbeImageId);
// Defined after kProbeImageCommand because it is built from it: strings at namespace scope in one
// file are initialised in the order they are written, so swapping the two would read an
// unconstructed string.
const std::string kKittyOk = kProbeImageCommand + ";OK\x1b\\";

// The order of the requests matters as much as their text. The attributes request goes last, so
// its reply marks the end of the answers. The simulated terminals below also wait for those final
// bytes before they reply.
TEST(TerminalProbe, RequestAsksKittyThenSizeThenAttributes) {
  EXPECT_EQ(TerminalProbeRequest(ProbeForm::kFull),
            kProbeImageCommand + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[14t\x1b[c");
  // Inside a multiplexer the graphics query is left out, while the size and attributes requests
  // keep their order.
  EXPECT_EQ(TerminalProbeRequest(ProbeForm::kInsideMultiplexer), "\x1b[14t\x1b[c");
}

TEST(TerminalProbe, RepliesGiveTheProtocol) {
  struct Case {
    const char* name;
    std::string replies;
    ImageProtocol protocol;
    // Whether a whole primary attributes reply was found. It is independent of the protocol: an
    // accepted graphics query alone already gives kKitty, yet the answers are still incomplete.
    bool complete;
  };
  // Sixel is the attribute 4 anywhere after the first number, which is the terminal's class:
  // 62;22;4 has it, while 4;6 has 4 only as the class and 44 is a different attribute. A graphics
  // reply counts only with the probe's image number, the text OK and its terminator. A reply cut
  // short must not swallow a whole one that follows it.
  const Case cases[] = {
      {"kitty", kKittyOk + "\x1b[?62;c", ImageProtocol::kKitty, true},
      {"kitty wins over sixel", kKittyOk + "\x1b[?62;4;22c", ImageProtocol::kKitty, true},
      {"vt340 xterm", "\x1b[?63;1;2;3;4;6;8;9;15;16;29c", ImageProtocol::kSixel, true},
      {"sixel the first attribute", "\x1b[?62;4c", ImageProtocol::kSixel, true},
      {"sixel last", "\x1b[?62;22;4c", ImageProtocol::kSixel, true},
      {"plain xterm", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", ImageProtocol::kNone, true},
      {"tmux", "\x1b[?1;2c", ImageProtocol::kNone, true},
      {"class 4 alone is not sixel", "\x1b[?4;6c", ImageProtocol::kNone, true},
      {"attribute 44 is not 4", "\x1b[?62;44;14c", ImageProtocol::kNone, true},
      {"kitty error", kProbeImageCommand + ";ENOTSUPPORTED:x\x1b\\\x1b[?62c", ImageProtocol::kNone,
       true},
      {"kitty answer for another image", "\x1b_Gi=31;OK\x1b\\\x1b[?62c", ImageProtocol::kNone,
       true},
      {"kitty reply with more keys", kProbeImageCommand + ",p=0;OK\x1b\\\x1b[?62c",
       ImageProtocol::kKitty, true},
      {"typed keys around the replies", "ab\r" + kKittyOk + "x\x1b[?62cq", ImageProtocol::kKitty,
       true},
      {"secondary attributes are not primary", "\x1b[>1;4;0c", ImageProtocol::kNone, false},
      {"nothing", "", ImageProtocol::kNone, false},
      {"kitty only, attributes still to come", kKittyOk, ImageProtocol::kKitty, false},
      {"attributes cut short", "\x1b[?63;4", ImageProtocol::kNone, false},
      {"malformed attributes", "\x1b[?63;4x;5c", ImageProtocol::kNone, false},
      {"kitty reply cut short", kProbeImageCommand + ";OK", ImageProtocol::kNone, false},
      {"kitty reply cut short, then a whole one",
       kProbeImageCommand + ";OK" + kKittyOk + "\x1b[?62c", ImageProtocol::kKitty, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProbeAnswers answers = ParseProbeReplies(c.replies);
    EXPECT_EQ(ChooseImageProtocol(answers), c.protocol);
    EXPECT_EQ(answers.attributes_answered, c.complete);
  }
}

// The replies parsed one by one, as they come, and added up say what the replies parsed together
// say.
TEST(TerminalProbe, RepliesAddedOneByOne) {
  // The pieces are cut between replies and not inside them, since each one is parsed by itself.
  // The last row has no attributes reply, so its sum must stay incomplete.
  const std::vector<std::vector<std::string>> cases = {
      {kKittyOk, "\x1b[4;560;693t", "\x1b[?62;c"},
      {"\x1b[4;520;660t", "\x1b[?63;4;22c"},
      {"\x1b[?62;4c"},
      {kKittyOk},
  };
  for (const std::vector<std::string>& replies : cases) {
    std::string joined;
    // Starts with nothing answered, and each Add must keep what earlier replies established: in
    // the first row the attributes reply, which has no sixel, must not undo the graphics answer or
    // the text area.
    ProbeAnswers added;
    for (const std::string& reply : replies) {
      joined += reply;
      added.Add(ParseProbeReplies(reply));
    }
    SCOPED_TRACE(testing::PrintToString(joined));
    const ProbeAnswers together = ParseProbeReplies(joined);
    EXPECT_EQ(added.kitty_graphics, together.kitty_graphics);
    EXPECT_EQ(added.sixel, together.sixel);
    EXPECT_EQ(added.attributes_answered, together.attributes_answered);
    EXPECT_EQ(added.text_area, together.text_area);
  }
}

TEST(TerminalProbe, TextAreaInPixels) {
  struct Case {
    const char* replies;
    std::optional<PixelSize> text_area;
  };
  // The report gives the height before the width, so 4;480;640 means 640 wide and 480 high. A zero
  // size or a missing number yields no size at all, so that callers never get a size of 0x0.
  const Case cases[] = {
      {"\x1b[4;480;640t\x1b[?63;4c", PixelSize{640, 480}},
      {"\x1b[4;1080;1920t", PixelSize{1920, 1080}},
      {"\x1b[4;0;0t", std::nullopt},      // a terminal that does not know
      {"\x1b[8;24;80t", std::nullopt},    // the size in cells is another report
      {"\x1b[4;480t", std::nullopt},
      {"\x1b[?63;4c", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replies);
    EXPECT_EQ(ParseProbeReplies(c.replies).text_area, c.text_area);
  }
}

TEST(TerminalProbe, MultiplexerFromItsEnvironment) {
  struct Case {
    const char* term;
    const char* tmux;
    const char* sty;
    bool inside;
  };
  // One sign is enough: a TERM that names tmux or screen, alone or with a suffix, or a TMUX or STY
  // that is not empty. A variable set to the empty string counts as unset, as the last row shows.
  constexpr Case kCases[] = {
      {"xterm-256color", nullptr, nullptr, false},
      {"xterm-kitty", nullptr, nullptr, false},
      {nullptr, nullptr, nullptr, false},
      {"tmux-256color", nullptr, nullptr, true},
      {"screen", nullptr, nullptr, true},
      {"screen.xterm-256color", nullptr, nullptr, true},
      {"xterm", "/tmp/tmux-0/default,123,0", nullptr, true},
      {"xterm", nullptr, "1234.pts-0.host", true},
      {"xterm", "", "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.term ? c.term : "(no TERM)");
    EXPECT_EQ(InsideMultiplexer(c.term, c.tmux, c.sty), c.inside);
  }
}

TEST(TerminalProbe, TerminalsThatShowNoImagesByTheirName) {
  struct Case {
    const char* term;
    bool text_only;
  };
  // A name matches whole or up to a hyphen: linux-16color is linux with a suffix, while linuxish
  // and vt1000 merely begin with the same letters. Multiplexer names are not in this group,
  // because a multiplexer may still show sixel. A null or empty name rules nothing out.
  constexpr Case kCases[] = {
      {"dumb", true},          {"linux", true},          {"vt100", true},
      {"vt220", true},         {"linux-16color", true},  {"vt100-am", true},
      {"vt220-8bit", true},    {"vt340", false},         {"xterm", false},
      {"xterm-256color", false}, {"xterm-kitty", false}, {"mlterm", false},
      {"foot", false},         {"screen", false},        {"tmux-256color", false},
      {"", false},             {nullptr, false},         {"dumber", false},
      {"linuxish", false},     {"vt1000", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.term ? c.term : "(no TERM)");
    EXPECT_EQ(ShowsNoImages(c.term), c.text_only);
  }
}

TEST(PicturePlacement, MagnifiedByAWholeFactorCentredOrTooSmall) {
  struct Case {
    const char* name;
    TerminalSize size;
    int rows_kept_free;
    // As the rows show: whether the picture fits, the factor, the free columns to the left and
    // rows above, and, when it does not fit, the columns and rows that the terminal would need.
    PictureFit fit;
  };
  // The picture is 640x480, and offsets are rounded down to whole cells. With 256x72 cells of
  // 10x20 and one row kept, 1420 pixels of height allow factor 2, or 1280x960; the margins of 640
  // and 230 pixels give 64 columns and 11 rows. Needs are rounded up: for cells of 6x13, 640 / 6
  // gives 107 columns and 480 / 13 gives 37 rows, plus any kept row. Without a size in pixels no
  // need can be worked out, so the whole result stays at its defaults.
  constexpr Case kCases[] = {
      {"size in pixels unknown", {80, 24, 0, 0}, 1, {}},
      {"no size at all", {0, 0, 0, 0}, 1, {}},
      // 110x40 of 6x13: 660 wide, 39 rows of 13 = 507 high above the kept row.
      {"large enough, centred on cells", {110, 40, 660, 520}, 1, {true, 1, 1, 1, 0, 0}},
      {"exactly the picture, nothing kept", {80, 30, 640, 480}, 0, {true, 1, 0, 0, 0, 0}},
      // 480 pixels in 30 rows of 16: the kept row leaves 464.
      {"the kept row is missing", {80, 30, 640, 480}, 1, {false, 0, 0, 0, 80, 31}},
      {"60x20 of 6x13", {60, 20, 360, 260}, 1, {false, 0, 0, 0, 107, 38}},
      // xterm counts its border of two pixels a side into the size.
      {"80x24 of 6x13 with the border", {80, 24, 484, 316}, 0, {false, 0, 0, 0, 107, 37}},
      // 2560x1440 in 256x72 cells of 10x20: factor 3 fills the height.
      {"2560x1440", {256, 72, 2560, 1440}, 0, {true, 3, 32, 0, 0, 0}},
      {"2560x1440, a row kept", {256, 72, 2560, 1440}, 1, {true, 2, 64, 11, 0, 0}},
      {"wide but low", {400, 30, 4000, 960}, 0, {true, 2, 136, 0, 0, 0}},
      // No side beyond 8192 pixels: 12 times at most (7680x5760), whatever the terminal says.
      {"13 times would be 8320 wide", {832, 40, 8320, 6240}, 0, {true, 12, 32, 1, 0, 0}},
      {"12 times exactly", {768, 36, 7680, 5760}, 0, {true, 12, 0, 0, 0, 0}},
      // 80x25 cells of 819x2621: 65520x65525, the picture in the middle.
      {"65535x65535 pixels", {80, 25, 65535, 65535}, 0, {true, 12, 35, 11, 0, 0}},
      // 5000x2000 cells of 13x32, a row kept: 65000x63968.
      {"5000x2000 cells", {5000, 2000, 65000, 64000}, 1, {true, 12, 2204, 909, 0, 0}},
      {"the largest a terminal can report", {65535, 65535, 65535, 65535}, 0,
       {true, 12, 28927, 29887, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FitPicture(c.size, c.rows_kept_free), c.fit);
  }
}

// Sets TERM, TMUX and STY for one test and puts them back afterwards.
class TerminalEnvironment {
 public:
  // Every old value is saved before the first change. STY is cleared for each test, so that
  // running the tests inside screen does not alter what is asked. The environment belongs to the
  // whole process, so two of these objects may overlap only when nested.
  TerminalEnvironment(const char* term, const char* tmux) {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // Copied into a string, because the pointer from getenv may become invalid once the variable
      // is set again. The optional keeps an unset variable apart from an empty one.
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    Set("TERM", term);
    Set("TMUX", tmux);
    Set("STY", nullptr);
  }
  ~TerminalEnvironment() {
    for (std::size_t i = 0; i < std::size(kNames); ++i)
      Set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }

 private:
  // A null value removes the variable instead of setting it to an empty string.
  static void Set(const char* name, const char* value) {
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // The position here is also the index into saved_, which the destructor relies on to put each
  // value back under its own name.
  static constexpr const char* kNames[] = {"TERM", "TMUX", "STY"};
  std::vector<std::optional<std::string>> saved_;
};

// The kind of picture the detected adapter sends, or "none".
std::string PictureKind(GraphicsAdapter* adapter, test_pty::FarTerminal& far) {
  if (adapter == nullptr) return "none";
  // Drops whatever was written earlier, so that the searches below see the output of this picture
  // alone.
  far.TakeOutput();
  adapter->Open("");
  adapter->Present(test_frames::OverviewLikeFrame(), test::kStandardPalette);
  // Waits until the output has been quiet for 100 ms, as a picture arrives in many reads. It is
  // taken before Close, so that what closing writes is not part of it.
  const std::string output = far.TakeOutput();
  adapter->Close();
  // The exact start of each kind of picture command is looked for, so an encoder that changes
  // these parameters turns the result into "unknown" and must be matched here.
  if (output.find("\x1bP9;1;0q") != std::string::npos) return "sixel";
  if (output.find("\x1b_Ga=T") != std::string::npos) return "kitty";
  return "unknown";
}

// A terminal, what it answers, what it is asked and the pictures that it then gets.
struct AnswersCase {
  const char* name;
  const char* term;
  const char* tmux;
  // Empty for a terminal that stays silent; the probe then runs into its timeout on the test
  // clock.
  std::string replies;
  std::string request;
  std::string kind;
};

std::vector<AnswersCase> AnswersCases() {
  return {
      {"kitty", "xterm-kitty", nullptr, kKittyOk + "\x1b[4;560;693t\x1b[?62;c",
       TerminalProbeRequest(ProbeForm::kFull), "kitty"},
      {"xterm as a VT340", "xterm", nullptr, "\x1b[?63;1;2;4;6;9;15;16;22;28c",
       TerminalProbeRequest(ProbeForm::kFull), "sixel"},
      {"xterm", "xterm-256color", nullptr, "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
       TerminalProbeRequest(ProbeForm::kFull), "none"},
      {"tmux: no kitty query, its own attributes", "tmux-256color", "/tmp/tmux-0/default,1,0",
       "\x1b[?1;2c", TerminalProbeRequest(ProbeForm::kInsideMultiplexer), "none"},
      {"a multiplexer that shows sixel", "screen", "/tmp/tmux-0/default,1,0", "\x1b[?1;2;4c",
       TerminalProbeRequest(ProbeForm::kInsideMultiplexer), "sixel"},
      {"no answer at all", "xterm-256color", nullptr, "", TerminalProbeRequest(ProbeForm::kFull),
       "none"},
  };
}

// googletest finds this by the argument's type and prints the case's name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const AnswersCase& c, std::ostream* out) { *out << c.name; }

class TheTerminalsAnswers : public testing::TestWithParam<AnswersCase> {};

TEST_P(TheTerminalsAnswers, ChooseTheAdapter) {
  const AnswersCase& c = GetParam();
  SCOPED_TRACE(c.name);
  // Set before detection, as the request that the probe writes depends on these variables.
  TerminalEnvironment environment(c.term, c.tmux);
  // 110x40 cells of 6x13 pixels hold the picture at factor 1, so a missing picture cannot be
  // blamed on the size. Declared before the console, it also outlives it, and the console still
  // has a terminal to restore when it is destroyed.
  test_pty::FarTerminal far(110, 40, 660, 520);
  test::TestTerminalClock clock;
  const auto made = MakeTerminalConsole(far.slave(), far.slave(), {.clock = &clock});
  TerminalConsole& console = *made;
  // Runs when the probe starts to wait. The answer is held back until the request has been seen,
  // and sent whole before the test clock moves on, since that clock allows no time for bytes on
  // their way.
  if (!c.replies.empty()) clock.At(0ms, [&] { far.AnswerIfAsked("\x1b[c", c.replies); });
  const auto adapter = DetectTerminalImageAdapter(console);
  // AnswerIfAsked only searches the collected output and leaves it in place, so the whole request
  // is still here to compare.
  EXPECT_EQ(far.TakeOutput(), c.request) << "asked once, and nothing else written";
  EXPECT_EQ(PictureKind(adapter.get(), far), c.kind);
}

INSTANTIATE_TEST_SUITE_P(TerminalImageDetection, TheTerminalsAnswers,
                         testing::ValuesIn(AnswersCases()),
                         [](const testing::TestParamInfo<AnswersCase>& row) {
                           // googletest accepts only letters, digits and underscores in a test's
                           // name, so spaces and punctuation are dropped. The names must still
                           // differ after that: "xterm" and "xterm as a VT340" become xterm and
                           // xtermasaVT340.
                           std::string name;
                           for (const char ch : std::string_view(row.param.name)) {
                             // The cast matters because isalnum is undefined for negative values,
                             // which a plain char may hold.
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           }
                           return name;
                         });

// Keys typed while the terminal answers reach the program; the answers do not, even when they
// come after the probe has stopped waiting.
TEST(TerminalImageDetection, AnswersNeverReachTheKeys) {
  TerminalEnvironment environment("xterm", nullptr);
  for (const bool late : {false, true}) {
    SCOPED_TRACE(late ? "answers after the probe's timeout" : "answers in time");
    test_pty::FarTerminal far(110, 40, 660, 520);
    test::TestTerminalClock clock;
    const auto made = MakeTerminalConsole(far.slave(), far.slave(), {.clock = &clock});
    TerminalConsole& console = *made;
    // The keys 7, 8 and 9 stand before, between and after the replies. The 9 follows the
    // attributes reply that completes the answer, so it tests that bytes behind the last reply are
    // kept as well.
    const std::string answers = "7" + kKittyOk + "8\x1b[4;560;693t" + "\x1b[?62;c9";
    if (!late) clock.At(0ms, [&] { far.AnswerIfAsked("\x1b[c", answers); });
    const auto adapter = DetectTerminalImageAdapter(console);
    // In the late round nothing answers while the probe waits, so it times out on the test clock
    // and gives no adapter.
    EXPECT_EQ(adapter == nullptr, late);
    if (late) far.SendWhole(answers);
    // Enter closes the sequence: a reply byte that leaked through as a key would turn up before it
    // and break the comparison below.
    far.SendWhole("\r");
    for (const std::uint8_t expected : {'7', '8', '9', '\r'})
      EXPECT_EQ(console.NextKey(), CharacterKey(expected));
  }
}

// The terminal's answer is awaited five seconds from the question, a slow link's round trip: an
// answer that comes after three seconds still gives pictures, one that comes after six and a
// half gives none (and reaches no dialogue).
TEST(TerminalImageDetection, TheAnswerIsAwaitedFiveSecondsAndNoLonger) {
  TerminalEnvironment environment("xterm", nullptr);
  struct Case {
    const char* name;
    std::chrono::milliseconds delay;
    bool detected;
  };
  constexpr Case kCases[] = {
      {"answered after 3 s", std::chrono::milliseconds(3000), true},
      {"answered after 6.5 s", std::chrono::milliseconds(6500), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    test_pty::FarTerminal far(110, 40, 660, 520);
    test::TestTerminalClock clock;
    const auto made = MakeTerminalConsole(far.slave(), far.slave(), {.clock = &clock});
    TerminalConsole& console = *made;
    // The delay is time on the test clock, so the case of 6.5 s does not take that long to run.
    // The output must not be taken before this action has run: that would empty it, and
    // AnswerIfAsked would no longer find the request and send nothing.
    clock.At(c.delay, [&] { far.AnswerIfAsked("\x1b[c", "\x1b[?63;1;2;4;6;9;15;16;22;28c"); });
    const auto adapter = DetectTerminalImageAdapter(console);
    EXPECT_EQ(adapter != nullptr, c.detected);
    // The late answer comes before the key.
    clock.RunUntil(c.delay);
    far.SendWhole("\r");
    EXPECT_EQ(console.NextKey(), CharacterKey('\r'));
  }
}

// The adapter that the program prepares asks nothing until the first picture, then asks once and
// keeps what the terminal said.
TEST(TerminalImageDetection, AskedAtTheFirstPictureAndOnce) {
  TerminalEnvironment environment("xterm", nullptr);
  struct Case {
    const char* name;
    std::string replies;
    bool detected;
  };
  const Case cases[] = {
      {"sixel", "\x1b[?63;1;2;4;6;9;15;16;22;28c", true},
      {"no pictures", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_pty::FarTerminal far(110, 40, 660, 520);
    // No test clock here: the probe waits in real time, and a separate thread plays the terminal's
    // part.
    const auto made = MakeTerminalConsole(far.slave(), far.slave());
    TerminalConsole& console = *made;
    const auto adapter = MakeProbingTerminalImageAdapter(console);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(far.TakeOutput(), "") << "nothing asked before the first picture";
    // Started before Detect, which blocks until the answer comes and so leaves this thread no
    // chance to send it.
    std::thread terminal = far.AnswerWhenAsked("\x1b[c", c.replies);
    EXPECT_EQ(adapter->Detect(), c.detected);
    // Joined before the output is taken, as the thread searches that same output for the request,
    // and before the terminal object it uses goes away.
    terminal.join();
    EXPECT_EQ(far.TakeOutput(), TerminalProbeRequest(ProbeForm::kFull));
    // The second call must give the kept result, also when that result was "no pictures"; with no
    // thread left to answer, a new question would show in the output below.
    EXPECT_EQ(adapter->Detect(), c.detected);
    EXPECT_EQ(far.TakeOutput(), "") << "asked once";
    if (c.detected) {
      EXPECT_EQ(PictureKind(adapter.get(), far), "sixel");
    } else {
      // A terminal without pictures still has an adapter object, unlike with
      // DetectTerminalImageAdapter; the refusal shows when it is opened.
      EXPECT_FALSE(adapter->Open(""));
    }
  }
}

// A console that is not a terminal is never asked.
TEST(TerminalImageDetection, NoTerminalNoPictures) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  {
    // The inner scope destroys the console before the pipe is closed, so the check at the end also
    // covers anything written on its way out.
    const auto made = MakeTerminalConsole(pipe_ends[0], pipe_ends[1]);
    TerminalConsole& console = *made;
    EXPECT_EQ(DetectTerminalImageAdapter(console), nullptr);
    // Here even the adapter that asks later is null, so callers must check for it before use.
    EXPECT_EQ(MakeProbingTerminalImageAdapter(console), nullptr);
  }
  ::close(pipe_ends[1]);
  char byte;
  // A result of 0 is the end of the pipe, and 1 would be a stray byte. The write end has to be
  // closed first, or this read would block on an empty pipe.
  EXPECT_EQ(::read(pipe_ends[0], &byte, 1), 0) << "nothing was written";
  ::close(pipe_ends[0]);
}

}  // namespace
}  // namespace grating
