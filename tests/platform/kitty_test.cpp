#include "platform/terminal_image/kitty_encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal_image/base64.h"
#include "platform/terminal/terminal_console.h"
#include "platform/terminal_image/terminal_image_adapter.h"
#include "terminal_image_decoders.h"
#include "platform_test_support.h"
#include "terminal_image_pty.h"
#include "terminal_image_test_frames.h"
#include "virtual_terminal.h"

namespace grating {
namespace {

using image_decoding::DecodeKittyTransmission;
using image_decoding::ExpectSameRgb;
using image_decoding::ParseKittyCommands;
using test::kStandardPalette;

TEST(KittyEncoding, DecodesBackToTheFramebufferExactly) {
  constexpr std::uint32_t kSeed = 977;
  // A palette with no two colours alike and every channel value different, so that a swapped
  // channel or a wrong index shows.
  Palette unusual;
  for (int i = 0; i < kColourCount; ++i)
    unusual[i] = {static_cast<std::uint8_t>(i * 16 + 1), static_cast<std::uint8_t>(255 - i * 9),
                  static_cast<std::uint8_t>(i * 5 + 100)};
  struct Case {
    const char* name;
    Framebuffer frame;
    const Palette* palette;
  };
  const Case cases[] = {
      {"overview", test_frames::OverviewLikeFrame(), &kStandardPalette},
      {"filter with ruler", test_frames::FilterLikeFrame(), &kStandardPalette},
      {"noise, many chunks", test_frames::NoiseFrame(kSeed), &unusual},
      {"black, one chunk", Framebuffer{}, &kStandardPalette},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rgb = DecodeKittyTransmission(EncodeKitty(c.frame, *c.palette, {}));
    ASSERT_TRUE(rgb.has_value());
    ExpectSameRgb(c.frame, *c.palette, *rgb);
  }
}

TEST(KittyEncoding, FirstChunkDescribesAndPlacesTheImage) {
  struct Case {
    KittyPlacement placement;
    std::map<std::string, std::string> keys;
  };
  const Case cases[] = {
      {{7, 0, 0},
       {{"a", "T"}, {"f", "24"}, {"o", "z"}, {"s", "640"}, {"v", "480"}, {"i", "7"},
        {"C", "1"}, {"q", "2"}}},
      {{3, 60, 22},
       {{"a", "T"}, {"f", "24"}, {"o", "z"}, {"s", "640"}, {"v", "480"}, {"i", "3"},
        {"C", "1"}, {"q", "2"}, {"c", "60"}, {"r", "22"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.placement.image_id);
    const auto commands =
        ParseKittyCommands(EncodeKitty(test_frames::NoiseFrame(5), kStandardPalette, c.placement));
    ASSERT_TRUE(commands.has_value());
    ASSERT_GT(commands->size(), 1u);
    auto keys = commands->front().keys;
    keys.erase("m");
    EXPECT_EQ(keys, c.keys);
  }
}

TEST(KittyEncoding, DeleteNamesTheImageAndSuppressesTheReply) {
  const auto commands = ParseKittyCommands(KittyDeleteImage(12));
  ASSERT_TRUE(commands.has_value());
  ASSERT_EQ(commands->size(), 1u);
  const std::map<std::string, std::string> keys = {
      {"a", "d"}, {"d", "I"}, {"i", "12"}, {"q", "2"}};
  EXPECT_EQ(commands->front().keys, keys);
}

TEST(KittyAdapter, PictureAtTheTopLeftWithTextHiddenThenDeleted) {
  test_pty::FarTerminal far(110, 40, 660, 520);
  TerminalConsole console(far.slave(), far.slave());
  const auto adapter = MakeTerminalImageAdapter(console, ImageProtocol::kKitty, std::nullopt);
  ASSERT_NE(adapter, nullptr);
  e2e::VirtualTerminal screen(110, 40);
  console.Write("0.3\r\n");

  ASSERT_TRUE(adapter->Open("overview"));
  const Framebuffer frame = test_frames::OverviewLikeFrame();
  adapter->Present(frame, kStandardPalette);
  std::string output = far.TakeOutput();
  screen.Feed(output);
  const std::string picture =
      "\x1b[H" + EncodeKitty(frame, kStandardPalette, {kPictureImageId, 0, 0}) + "\x1b[H";
  ASSERT_GE(output.size(), picture.size());
  EXPECT_TRUE(test_pty::SameBytes(output.substr(output.size() - picture.size()), picture));
  EXPECT_TRUE(screen.Text().empty()) << screen.Text();
  EXPECT_FALSE(screen.cursor_visible());

  adapter->Present(frame, kStandardPalette);
  console.Write("abc\r\n");
  EXPECT_EQ(far.TakeOutput(), "") << "nothing more while the picture waits";

  adapter->Close();
  output = far.TakeOutput();
  screen.Feed(output);
  EXPECT_EQ(output.find(KittyDeleteImage(kPictureImageId)), 0u);
  EXPECT_TRUE(screen.Text().empty());
  EXPECT_TRUE(screen.cursor_visible());
}

TEST(KittyAdapter, ScaledIntoASmallTerminal) {
  test_pty::FarTerminal far(80, 24, 480, 312);
  TerminalConsole console(far.slave(), far.slave());
  const auto adapter = MakeTerminalImageAdapter(console, ImageProtocol::kKitty, std::nullopt);
  ASSERT_TRUE(adapter->Open(""));
  far.TakeOutput();
  const Framebuffer frame = test_frames::FilterLikeFrame();
  adapter->Present(frame, kStandardPalette);
  EXPECT_TRUE(test_pty::SameBytes(
      far.TakeOutput(),
      "\x1b[H" + EncodeKitty(frame, kStandardPalette, {kPictureImageId, 69, 24}) + "\x1b[H"));
  adapter->Close();
}

// A program ended by a signal while the picture is open takes the picture with it.
TEST(KittyAdapter, RemovedByTheTerminalsRestoring) {
  test_pty::FarTerminal far(110, 40, 660, 520);
  TerminalConsole console(far.slave(), far.slave());
  const auto adapter = MakeTerminalImageAdapter(console, ImageProtocol::kKitty, std::nullopt);
  ASSERT_TRUE(adapter->Open(""));
  adapter->Present(test_frames::OverviewLikeFrame(), kStandardPalette);
  far.TakeOutput();
  console.Restore();
  EXPECT_EQ(far.TakeOutput(),
            "\x1b[?25h" + KittyDeleteImage(kPictureImageId) + "\x1b[H\x1b[2J");
}

TEST(Base64, MatchesKnownEncodings) {
  using namespace std::literals;
  struct Case {
    std::string_view bytes, text;
  };
  constexpr Case kCases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\x00"sv, "//4A"},
      {"\xfb\xff", "+/8="},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(EncodeBase64(bytes), c.text);
  }
}

}  // namespace
}  // namespace grating
