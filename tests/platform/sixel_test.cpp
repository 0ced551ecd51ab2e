#include "platform/terminal_image/sixel_encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp866.h"
#include "platform/terminal/terminal_console.h"
#include "platform/terminal_image/terminal_image_adapter.h"
#include "terminal_image_decoders.h"
#include "platform_test_support.h"
#include "terminal_image_pty.h"
#include "terminal_image_test_frames.h"
#include "virtual_terminal.h"

namespace grating {
namespace {

using image_decoding::DecodeSixel;
using image_decoding::ExpectSameFrame;
using test::kStandardPalette;

TEST(SixelRoundTrip, DecodesBackToTheFramebuffer) {
  constexpr std::uint32_t kSeed = 20240611;
  struct Case {
    const char* name;
    Framebuffer frame;
  };
  const Case cases[] = {
      {"overview", test_frames::OverviewLikeFrame()},
      {"filter with ruler", test_frames::FilterLikeFrame()},
      {"noise, every colour in every band", test_frames::NoiseFrame(kSeed)},
      {"black", Framebuffer{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = DecodeSixel(EncodeSixel(c.frame, kStandardPalette));
    ASSERT_TRUE(image.has_value());
    ExpectSameFrame(c.frame, *image, kStandardPalette);
  }
}

TEST(SixelRoundTrip, TopLeftPartOnly) {
  struct Case {
    int width, height;
  };
  constexpr Case kCases[] = {{640, 474}, {500, 250}, {1, 1}, {639, 5}};
  const Framebuffer frame = test_frames::NoiseFrame(31);
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const auto image = DecodeSixel(EncodeSixel(frame, kStandardPalette, c.width, c.height));
    ASSERT_TRUE(image.has_value());
    ExpectSameFrame(frame, *image, kStandardPalette, c.width, c.height);
  }
}

TEST(SixelRoundTrip, DecodedColoursAreThePaletteInWholePercentages) {
  Framebuffer frame;
  for (int colour = 0; colour < kColourCount; ++colour)
    test_frames::Fill(frame, colour * 40, 0, colour * 40 + 39, kScreenHeight - 1,
                      static_cast<std::uint8_t>(colour));
  const auto image = DecodeSixel(EncodeSixel(frame, kStandardPalette));
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->width, kScreenWidth);
  for (int colour = 0; colour < kColourCount; ++colour) {
    SCOPED_TRACE(colour);
    const Rgb decoded = image->pixels[colour * 40 + 20];
    const Rgb wanted = kStandardPalette[colour];
    // One percent is 2.55 of a channel: rounding to it and back moves a channel by at most 2.
    EXPECT_LE(std::abs(decoded.red - wanted.red), 2);
    EXPECT_LE(std::abs(decoded.green - wanted.green), 2);
    EXPECT_LE(std::abs(decoded.blue - wanted.blue), 2);
  }
}

// The form of the output, which the round trip does not see: its frame, and that each band
// names only the colours present in it, with long runs coded as repeats.
TEST(SixelEncoding, FormOfTheOutput) {
  const Framebuffer overview = test_frames::OverviewLikeFrame();
  const std::string sixel = EncodeSixel(overview, kStandardPalette);
  EXPECT_EQ(sixel.rfind("\x1bP9;1;0q\"1;1;640;480#0;2;0;0;0#2;2;0;67;0", 0), 0u);
  EXPECT_EQ(sixel.substr(sixel.size() - 2), "\x1b\\");
  EXPECT_EQ(sixel.find("#7;2"), std::string::npos) << "colour 7 is not in the frame";

  // Bands: '-' separates the 80 bands, so the text between them is one band each.
  std::vector<std::string> bands;
  std::stringstream body(sixel.substr(sixel.find("#0", sixel.find("#15;2")) ));
  for (std::string band; std::getline(body, band, '-');) bands.push_back(band);
  ASSERT_EQ(bands.size(), 80u);
  EXPECT_EQ(bands[0], "#0!640~") << "the top band is black only";
  // Rows 48..53: black, the frame's top line at row 50, the band rows from 53.
  EXPECT_NE(bands[8].find("#6"), std::string::npos);
  EXPECT_NE(bands[8].find("#15"), std::string::npos);
  EXPECT_EQ(bands[8].find("#9"), bands[8].rfind("#9"));
  EXPECT_EQ(bands[79], "#0!640~\x1b\\");
  EXPECT_LT(sixel.size(), 40'000u);
}

// The sixel picture in a terminal of 110x40 cells of 6x13 pixels, which holds it whole.
TEST(SixelAdapter, PictureAtTheTopLeftWithTextHiddenThenAnEmptyScreen) {
  test_pty::FarTerminal far(110, 40, 660, 520);
  TerminalConsole console(far.slave(), far.slave());
  const auto adapter = MakeTerminalImageAdapter(console, ImageProtocol::kSixel, std::nullopt);
  ASSERT_NE(adapter, nullptr);
  e2e::VirtualTerminal screen(110, 40);
  console.Write("Введите фокусное расстояние: 0.3\r\n"_cp866);

  ASSERT_TRUE(adapter->Open("overview"));
  const Framebuffer frame = test_frames::OverviewLikeFrame();
  adapter->Present(frame, kStandardPalette);
  std::string output = far.TakeOutput();
  screen.Feed(output);
  const std::string picture = "\x1b[H" + EncodeSixel(frame, kStandardPalette) + "\x1b[H";
  ASSERT_GE(output.size(), picture.size());
  EXPECT_TRUE(test_pty::SameBytes(output.substr(output.size() - picture.size()), picture));
  EXPECT_TRUE(screen.Text().empty()) << screen.Text();
  EXPECT_FALSE(screen.cursor_visible());

  // The picture waits for Enter: the echo of the line typed meanwhile is not sent, and the
  // picture is not sent again for the same frame.
  adapter->Present(frame, kStandardPalette);
  console.Write("abc");
  console.EraseBack(1);
  console.Write("\r\n");
  adapter->Present(frame, kStandardPalette);
  EXPECT_EQ(far.TakeOutput(), "");

  adapter->Close();
  output = far.TakeOutput();
  screen.Feed(output);
  EXPECT_NE(output.find("\x1b[2J"), std::string::npos) << "erasing the screen erases the image";
  EXPECT_TRUE(screen.Text().empty()) << screen.Text();
  EXPECT_TRUE(screen.cursor_visible());
  console.Write("Q");
  EXPECT_EQ(far.TakeOutput(), "Q") << "text is shown again";
}

TEST(SixelAdapter, PictureCutToWhatTheTerminalShowsWithoutScrolling) {
  struct Case {
    const char* name;
    int columns, rows, width_pixels, height_pixels;
    std::optional<PixelSize> text_area;  // from the probe
    int width, height;                   // of the sixel image sent
  };
  const Case cases[] = {
      {"80x24 of 6x13", 80, 24, 480, 312, std::nullopt, 480, 299},
      {"no pixels reported, none from the probe", 80, 24, 0, 0, std::nullopt, 640, 480},
      {"no pixels reported, the probe's text area", 80, 24, 0, 0, PixelSize{480, 312}, 480, 299},
      {"the reported size wins over the probe's", 110, 40, 660, 520, PixelSize{480, 312}, 640,
       480},
  };
  const Framebuffer frame = test_frames::FilterLikeFrame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_pty::FarTerminal far(c.columns, c.rows, c.width_pixels, c.height_pixels);
    TerminalConsole console(far.slave(), far.slave());
    const auto adapter = MakeTerminalImageAdapter(console, ImageProtocol::kSixel, c.text_area);
    ASSERT_TRUE(adapter->Open(""));
    far.TakeOutput();
    adapter->Present(frame, kStandardPalette);
    EXPECT_TRUE(test_pty::SameBytes(
        far.TakeOutput(),
        "\x1b[H" + EncodeSixel(frame, kStandardPalette, c.width, c.height) + "\x1b[H"));
    adapter->Close();
  }
}

TEST(SixelAdapter, SentAgainWhenTheTerminalIsResized) {
  test_pty::FarTerminal far(110, 40, 660, 520);
  TerminalConsole console(far.slave(), far.slave());
  const auto adapter = MakeTerminalImageAdapter(console, ImageProtocol::kSixel, std::nullopt);
  ASSERT_TRUE(adapter->Open(""));
  const Framebuffer frame = test_frames::OverviewLikeFrame();
  adapter->Present(frame, kStandardPalette);
  far.TakeOutput();
  far.Resize(80, 24, 480, 312);
  adapter->Present(frame, kStandardPalette);
  EXPECT_TRUE(test_pty::SameBytes(
      far.TakeOutput(),
      "\x1b[H\x1b[2J" + EncodeSixel(frame, kStandardPalette, 480, 299) + "\x1b[H"));
  adapter->Close();
}

}  // namespace
}  // namespace grating
