// SPDX-License-Identifier: MIT
#include "platform/terminal_image/terminal_image_adapter.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "memory_terminal.h"
#include "platform/control_sequences/escape_sequences.h"
#include "platform/terminal_image/kitty_encoder.h"
#include "platform/terminal_image/sixel_encoder.h"
#include "platform/text/cp866.h"
#include "platform_test_support.h"
#include "terminal_image_pty.h"
#include "terminal_image_test_frames.h"
#include "support/virtual_terminal.h"

namespace grating {
namespace {

using test::kStandardPalette;
using test::MemoryTerminal;
using test_pty::SameBytes;

// A picture as the protocol encodes it, for one terminal size.
using Encoding = std::function<std::string(const Framebuffer&)>;

// The picture in a terminal of `size`, with the size in pixels from the probe where the terminal
// reports none: where the cursor goes and what the protocol sends there, or the note (empty
// `position`) where the window cannot hold the picture.
struct SizeCase {
  const char* name;
  TerminalSize size;
  std::optional<PixelSize> text_area;
  std::string position;
  Encoding picture;
};

// What the in-terminal picture does in each protocol. The whole picture is the one for a
// terminal of 110x40 cells of 6x13 pixels, which holds it at its own size, one cell in from the
// top left.
struct Protocol {
  const char* name;
  ImageProtocol protocol;
  std::string removal;  // sent before the screen is cleared, to take the picture off
  Encoding whole;
  std::vector<SizeCase> sizes;
};

// The test's name shows the protocol's, not the row's bytes (which hold pointers).
void PrintTo(const Protocol& protocol, std::ostream* out) { *out << protocol.name; }

constexpr TerminalSize kLarge{110, 40, 660, 520};
constexpr TerminalSize kSmall{80, 24, 480, 312};

Encoding Sixel(int scale) {
  return [=](const Framebuffer& frame) {
    return EncodeSixel(frame, kStandardPalette, kScreenWidth, kScreenHeight, scale);
  };
}
Encoding Kitty(int scale) {
  return [=](const Framebuffer& frame) {
    return EncodeKitty(frame, kStandardPalette, {kPictureImageId, 0, 0, scale});
  };
}

const Protocol kProtocols[] = {
    {"sixel", ImageProtocol::kSixel, "", Sixel(1),
     {
         {"110x40 of 6x13", kLarge, std::nullopt, "\x1b[2;2H", Sixel(1)},
         {"no pixels reported, none from the probe", {80, 24, 0, 0}, std::nullopt, "\x1b[1;1H",
          Sixel(1)},
         {"no pixels reported, the probe's text area too small", {80, 24, 0, 0},
          PixelSize{480, 312}, "", nullptr},
         {"no pixels reported, the probe's text area", {110, 40, 0, 0}, PixelSize{660, 520},
          "\x1b[2;2H", Sixel(1)},
         {"the reported size wins over the probe's", kLarge, PixelSize{480, 312}, "\x1b[2;2H",
          Sixel(1)},
         {"80x24 of 6x13", kSmall, std::nullopt, "", nullptr},
         // 256x75 cells of 10x20: 74 rows above the kept one hold 1440.
         {"2560x1500", {256, 75, 2560, 1500}, std::nullopt, "\x1b[2;33H", Sixel(3)},
         {"2560x1440 keeps its last row", {256, 72, 2560, 1440}, std::nullopt, "\x1b[12;65H",
          Sixel(2)},
         // Cells of 25000000x83333333 pixels: no larger than 12 times, and no overflow.
         {"the probe's text area beyond any screen", {80, 24, 0, 0},
          PixelSize{2'000'000'000, 2'000'000'000}, "\x1b[12;40H", Sixel(12)},
         // 200x60 of them pass what an int holds: taken as the most it holds, the picture
         // centred in that.
         {"more cells of that size than an int holds", {200, 60, 0, 0},
          PixelSize{2'000'000'000, 2'000'000'000}, "\x1b[30;100H", Sixel(12)},
     }},
    {"kitty", ImageProtocol::kKitty, KittyDeleteImage(kPictureImageId), Kitty(1),
     {
         {"110x40 of 6x13", kLarge, std::nullopt, "\x1b[2;2H", Kitty(1)},
         {"80x24 of 6x13", kSmall, std::nullopt, "", nullptr},
         {"2560x1440", {256, 72, 2560, 1440}, std::nullopt, "\x1b[1;33H", Kitty(3)},
         {"the probe's text area beyond any screen", {80, 24, 0, 0},
          PixelSize{2'000'000'000, 2'000'000'000}, "\x1b[12;40H", Kitty(12)},
     }},
};

constexpr std::string_view kTooSmall = "Окно терминала мало для картинки."_cp866;

class TerminalImageAdapterTest : public testing::TestWithParam<Protocol> {};

TEST_P(TerminalImageAdapterTest, PictureAtTheTopLeftWithTextHiddenThenAnEmptyScreen) {
  const Protocol& p = GetParam();
  MemoryTerminal terminal(kLarge);
  const auto adapter = MakeTerminalImageAdapter(terminal, p.protocol, std::nullopt);
  ASSERT_NE(adapter, nullptr);
  e2e::VirtualTerminal screen(kLarge.columns, kLarge.rows);
  screen.Feed("0.3\r\n");

  ASSERT_TRUE(adapter->Open("overview"));
  EXPECT_TRUE(terminal.text_hidden());
  EXPECT_EQ(terminal.restore_sequence(),
            std::string(kStringTerminator) + p.removal + std::string(kClearScreen))
      << "a program ended by a signal takes the picture with it";
  const Framebuffer frame = test_frames::OverviewLikeFrame();
  adapter->Present(frame, kStandardPalette);
  std::string output = terminal.TakeOutput();
  screen.Feed(output);
  const std::string picture = "\x1b[H\x1b[2;2H" + p.whole(frame) + "\x1b[H";
  ASSERT_GE(output.size(), picture.size());
  EXPECT_TRUE(SameBytes(output.substr(output.size() - picture.size()), picture));
  EXPECT_TRUE(screen.Text().empty()) << screen.Text();
  EXPECT_FALSE(screen.cursor_visible());

  // The picture waits for Enter: the echo of the line typed meanwhile is not sent, and the
  // picture is not sent again for the same frame.
  adapter->Present(frame, kStandardPalette);
  terminal.WriteText("abc\r\n");
  adapter->Present(frame, kStandardPalette);
  EXPECT_EQ(terminal.TakeOutput(), "");

  adapter->Close();
  output = terminal.TakeOutput();
  screen.Feed(output);
  EXPECT_EQ(output.rfind(p.removal + std::string(kClearScreen), 0), 0u) << "removed, then cleared";
  EXPECT_TRUE(screen.Text().empty()) << screen.Text();
  EXPECT_TRUE(screen.cursor_visible());
  EXPECT_FALSE(terminal.text_hidden());
  EXPECT_EQ(terminal.restore_sequence(), "");
}

// A signal may end the program in the middle of a picture: the terminal's restoring (the restore
// sequence, then the cursor) still reaches the screen instead of being read as part of the picture.
TEST_P(TerminalImageAdapterTest, RestoringAfterAPictureCutOff) {
  const Protocol& p = GetParam();
  MemoryTerminal terminal(kLarge);
  const auto adapter = MakeTerminalImageAdapter(terminal, p.protocol, std::nullopt);
  ASSERT_NE(adapter, nullptr);
  ASSERT_TRUE(adapter->Open("overview"));
  adapter->Present(test_frames::OverviewLikeFrame(), kStandardPalette);
  const std::string picture = terminal.TakeOutput();
  ASSERT_GT(picture.size(), 200u);

  e2e::VirtualTerminal screen(kLarge.columns, kLarge.rows);
  screen.Feed(picture.substr(0, picture.size() / 2));
  screen.Feed(terminal.restore_sequence() + std::string(kShowCursor) + "$ ");
  EXPECT_EQ(screen.Text(), "$") << "the shell's prompt after the way out";
  EXPECT_TRUE(screen.cursor_visible());
}

TEST_P(TerminalImageAdapterTest, PictureSizedToTheTerminal) {
  const Protocol& p = GetParam();
  const Framebuffer frame = test_frames::FilterLikeFrame();
  for (const SizeCase& c : p.sizes) {
    SCOPED_TRACE(c.name);
    MemoryTerminal terminal(c.size);
    const auto adapter = MakeTerminalImageAdapter(terminal, p.protocol, c.text_area);
    ASSERT_TRUE(adapter->Open(""));
    terminal.TakeOutput();
    adapter->Present(frame, kStandardPalette);
    const std::string output = terminal.TakeOutput();
    if (c.position.empty()) {
      EXPECT_NE(output.find(kTooSmall), std::string::npos) << "the note instead of the picture";
      EXPECT_EQ(output.find("\x1bP"), std::string::npos);
      EXPECT_EQ(output.find("\x1b_G"), std::string::npos);
    } else {
      EXPECT_TRUE(SameBytes(output, "\x1b[H" + c.position + c.picture(frame) + "\x1b[H"));
    }
    adapter->Close();
  }
}

// Too small a window gets the note, which says what it needs; enlarged, it gets the picture, and
// a screen lost meanwhile (the program stopped and went on) gets it again, the cursor hidden.
TEST_P(TerminalImageAdapterTest, SentAgainWhenTheTerminalIsResizedOrItsScreenLost) {
  const Protocol& p = GetParam();
  MemoryTerminal terminal(TerminalSize{60, 20, 360, 260});
  const auto adapter = MakeTerminalImageAdapter(terminal, p.protocol, std::nullopt);
  ASSERT_TRUE(adapter->Open(""));
  const Framebuffer frame = test_frames::OverviewLikeFrame();
  adapter->Present(frame, kStandardPalette);
  const std::string note = terminal.TakeOutput();
  const std::string needs(p.protocol == ImageProtocol::kSixel ? "107 на 38"_cp866
                                                              : "107 на 37"_cp866);
  EXPECT_NE(note.find(kTooSmall), std::string::npos);
  EXPECT_NE(note.find(needs + std::string(" знаков, сейчас 60 на 20."_cp866)), std::string::npos);
  adapter->Present(frame, kStandardPalette);
  EXPECT_EQ(terminal.TakeOutput(), "") << "the same note is not sent again";

  terminal.Resize(TerminalSize{100, 40, 1000, 800});
  adapter->Present(frame, kStandardPalette);
  // Cells of 10x20: 18 columns in; 7 rows down in the 39 rows above sixel's kept one, 8 in 40.
  const std::string position = p.protocol == ImageProtocol::kSixel ? "\x1b[8;19H" : "\x1b[9;19H";
  EXPECT_TRUE(SameBytes(terminal.TakeOutput(), p.removal + std::string(kClearScreen) + position +
                                                   p.whole(frame) + "\x1b[H"));
  terminal.LoseScreen();
  adapter->Present(frame, kStandardPalette);
  EXPECT_TRUE(SameBytes(terminal.TakeOutput(), p.removal + std::string(kClearScreen) +
                                                   std::string(kHideCursor) + position +
                                                   p.whole(frame) + "\x1b[H"));
  adapter->Close();
}

// A terminal that says its text area is far larger than any screen gets the picture 12 times
// (7680x5760, centred); a break key typed while it goes out stops it between its bands, ended so
// that the terminal reads what follows as it is.
TEST_P(TerminalImageAdapterTest, HugeTerminalGetsTheLargestPictureThatABreakKeyStops) {
  const Protocol& p = GetParam();
  const TerminalSize huge{5000, 2000, 65000, 64000};
  const Framebuffer frame = test_frames::OverviewLikeFrame();
  const std::string whole = p.protocol == ImageProtocol::kSixel
                                ? EncodeSixel(frame, kStandardPalette, kScreenWidth,
                                              kScreenHeight, 12)
                                : EncodeKitty(frame, kStandardPalette, {kPictureImageId, 0, 0, 12});
  const std::string position = p.protocol == ImageProtocol::kSixel ? "\x1b[910;2205H"
                                                                   : "\x1b[911;2205H";
  {
    MemoryTerminal terminal(huge);
    const auto adapter = MakeTerminalImageAdapter(terminal, p.protocol, std::nullopt);
    ASSERT_TRUE(adapter->Open(""));
    terminal.TakeOutput();
    adapter->Present(frame, kStandardPalette);
    EXPECT_TRUE(SameBytes(terminal.TakeOutput(), "\x1b[H" + position + whole + "\x1b[H"));
  }
  MemoryTerminal terminal(huge);
  const auto adapter = MakeTerminalImageAdapter(terminal, p.protocol, std::nullopt);
  ASSERT_TRUE(adapter->Open(""));
  terminal.TakeOutput();
  terminal.BreakAfterWrites(3);
  adapter->Present(frame, kStandardPalette);
  const std::string cut = terminal.TakeOutput();
  const std::string ending = p.protocol == ImageProtocol::kSixel
                                 ? std::string(kStringTerminator)
                                 : std::string(kStringTerminator) + "\x1b_Gm=0;\x1b\\";
  ASSERT_GT(cut.size(), ending.size());
  EXPECT_EQ(cut.substr(cut.size() - ending.size()), ending);
  const std::string sent = cut.substr(0, cut.size() - ending.size());
  EXPECT_LT(sent.size(), whole.size() / 2) << "the rest was not made";
  EXPECT_EQ(whole.rfind(sent.substr(std::string("\x1b[H").size() + position.size()), 0), 0u)
      << "the picture's beginning, as it would have been";
  adapter->Close();
  EXPECT_EQ(terminal.TakeOutput().rfind(p.removal + std::string(kClearScreen), 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Protocols, TerminalImageAdapterTest, testing::ValuesIn(kProtocols),
                         [](const testing::TestParamInfo<Protocol>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace grating
