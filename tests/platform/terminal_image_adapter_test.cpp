#include "platform/terminal_image/terminal_image_adapter.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "memory_terminal.h"
#include "platform/text/escape_sequences.h"
#include "platform/terminal_image/kitty_encoder.h"
#include "platform/terminal_image/sixel_encoder.h"
#include "platform_test_support.h"
#include "terminal_image_pty.h"
#include "terminal_image_test_frames.h"
#include "virtual_terminal.h"

namespace grating {
namespace {

using test::kStandardPalette;
using test::MemoryTerminal;
using test_pty::SameBytes;

// A picture as the protocol encodes it, for one terminal size.
using Encoding = std::function<std::string(const Framebuffer&)>;

// The picture in a terminal of `size`, with the size in pixels from the probe where the terminal
// reports none, and what the protocol sends for it.
struct SizeCase {
  const char* name;
  TerminalSize size;
  std::optional<PixelSize> text_area;
  Encoding picture;
};

// What the in-terminal picture does in each protocol. The pictures are those for a terminal of
// 110x40 cells of 6x13 pixels, which holds the picture whole, and of 80x24 such cells.
struct Protocol {
  const char* name;
  ImageProtocol protocol;
  std::string removal;  // sent before the screen is cleared, to take the picture off
  Encoding whole;
  Encoding small;
  std::vector<SizeCase> sizes;
};

// The test's name shows the protocol's, not the row's bytes (which hold pointers).
void PrintTo(const Protocol& protocol, std::ostream* out) { *out << protocol.name; }

constexpr TerminalSize kLarge{110, 40, 660, 520};
constexpr TerminalSize kSmall{80, 24, 480, 312};

Encoding Sixel(int width, int height) {
  return [=](const Framebuffer& frame) { return EncodeSixel(frame, kStandardPalette, width, height); };
}
Encoding Kitty(int columns, int rows) {
  return [=](const Framebuffer& frame) {
    return EncodeKitty(frame, kStandardPalette, {kPictureImageId, columns, rows});
  };
}

const Protocol kProtocols[] = {
    {"sixel", ImageProtocol::kSixel, "", Sixel(640, 480), Sixel(480, 299),
     {
         // Cut to what the terminal shows without scrolling.
         {"80x24 of 6x13", kSmall, std::nullopt, Sixel(480, 299)},
         {"no pixels reported, none from the probe", {80, 24, 0, 0}, std::nullopt,
          Sixel(640, 480)},
         {"no pixels reported, the probe's text area", {80, 24, 0, 0}, PixelSize{480, 312},
          Sixel(480, 299)},
         {"the reported size wins over the probe's", kLarge, PixelSize{480, 312},
          Sixel(640, 480)},
     }},
    {"kitty", ImageProtocol::kKitty, KittyDeleteImage(kPictureImageId), Kitty(0, 0), Kitty(69, 24),
     {
         // Scaled by the terminal into a box of cells.
         {"80x24 of 6x13", kSmall, std::nullopt, Kitty(69, 24)},
         {"110x40 of 6x13", kLarge, std::nullopt, Kitty(0, 0)},
     }},
};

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
  const std::string picture = "\x1b[H" + p.whole(frame) + "\x1b[H";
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
    EXPECT_TRUE(SameBytes(terminal.TakeOutput(), "\x1b[H" + c.picture(frame) + "\x1b[H"));
    adapter->Close();
  }
}

TEST_P(TerminalImageAdapterTest, SentAgainWhenTheTerminalIsResized) {
  const Protocol& p = GetParam();
  MemoryTerminal terminal(kLarge);
  const auto adapter = MakeTerminalImageAdapter(terminal, p.protocol, std::nullopt);
  ASSERT_TRUE(adapter->Open(""));
  const Framebuffer frame = test_frames::OverviewLikeFrame();
  adapter->Present(frame, kStandardPalette);
  terminal.TakeOutput();
  terminal.Resize(kSmall);
  adapter->Present(frame, kStandardPalette);
  EXPECT_TRUE(SameBytes(terminal.TakeOutput(),
                        p.removal + std::string(kClearScreen) + p.small(frame) + "\x1b[H"));
  adapter->Close();
}

INSTANTIATE_TEST_SUITE_P(Protocols, TerminalImageAdapterTest, testing::ValuesIn(kProtocols),
                         [](const testing::TestParamInfo<Protocol>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace grating
