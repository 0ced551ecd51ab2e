// SPDX-License-Identifier: MIT
#include "platform/terminal_image/kitty_encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal_image/base64.h"
#include "terminal_image_decoders.h"
#include "platform_test_support.h"
#include "terminal_image_test_frames.h"

namespace grating {
namespace {

using image_decoding::DecodeKittyTransmission;
using image_decoding::ExpectSameRgb;
using image_decoding::KittyCommand;
using image_decoding::ParseKittyCommands;
using test::kStandardPalette;

// Checks the kitty graphics output by reading it back with the test decoders rather than comparing
// it with stored bytes. Whole frames go through EncodeKitty and must return pixel for pixel. The
// other tests parse the commands and look at their keys, at the chunk borders and at the delete
// command. The last one checks the base64 text by itself.
TEST(KittyEncoding, DecodesBackToTheFramebufferExactly) {
  constexpr std::uint32_t kSeed = 977;
  // A palette with no two colours alike and every channel value different, so that a swapped
  // channel or a wrong index shows.
  Palette unusual;
  // Entry 0 is {1, 255, 100} and entry 1 is {17, 246, 105}. The casts keep eight bits, so red
  // would repeat from index 16 on, where 257 becomes 1.
  for (int i = 0; i < kColourCount; ++i)
    unusual[i] = {static_cast<std::uint8_t>(i * 16 + 1), static_cast<std::uint8_t>(255 - i * 9),
                  static_cast<std::uint8_t>(i * 5 + 100)};
  struct Case {
    const char* name;
    Framebuffer frame;
    // Not owned; it points to the standard palette or to the local one above, and both outlive the
    // cases.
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
    // Image id, columns and rows. With 0 for columns and rows the c and r keys must be absent, not
    // sent as zero.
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
    // The noise frame has to need several chunks, so that the front command is a true first chunk
    // and not also the last.
    ASSERT_GT(commands->size(), 1u);
    auto keys = commands->front().keys;
    // The m key depends on the chunking and is checked in the next test. The remaining map is
    // compared whole, so an extra key fails as well as a missing one.
    keys.erase("m");
    EXPECT_EQ(keys, c.keys);
  }
}

// The payload split at every chunk's length, an exact multiple of it included: all commands but
// the last say more follows, and together they carry the payload unchanged.
TEST(KittyEncoding, ChunksEndWithTheLastOne) {
  constexpr std::size_t kChunk = kKittyChunkCharacters;
  struct Case {
    std::size_t length;
    std::size_t commands;
  };
  // An exact multiple must not produce an empty closing command: 2 * kChunk characters give 2
  // commands, and kChunk + 1 also give 2, the second with a single character.
  constexpr Case kCases[] = {
      {1, 1}, {kChunk - 1, 1}, {kChunk, 1}, {kChunk + 1, 2}, {2 * kChunk, 2}, {3 * kChunk, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.length);
    std::string payload;
    // A running alphabet instead of one repeated letter, so that misplaced characters show and not
    // only a wrong length.
    for (std::size_t i = 0; i < c.length; ++i) payload += "ABCDEFGHIJKLMNOPQRSTUVWXYZ"[i % 26];
    const auto commands = ParseKittyCommands(KittyChunks("a=T,", payload));
    ASSERT_TRUE(commands.has_value());
    ASSERT_EQ(commands->size(), c.commands);
    std::string joined;
    for (std::size_t i = 0; i < commands->size(); ++i) {
      const KittyCommand& command = (*commands)[i];
      // A lone command is also the last one and therefore carries m=0.
      EXPECT_EQ(command.keys.at("m"), i + 1 < commands->size() ? "1" : "0") << "command " << i;
      // The caller's control keys belong to the first command only.
      EXPECT_EQ(command.keys.count("a"), i == 0 ? 1u : 0u) << "command " << i;
      joined += command.payload;
    }
    EXPECT_EQ(joined, payload);
  }
}

TEST(KittyEncoding, DeleteNamesTheImageAndSuppressesTheReply) {
  const auto commands = ParseKittyCommands(KittyDeleteImage(12));
  ASSERT_TRUE(commands.has_value());
  ASSERT_EQ(commands->size(), 1u);
  // Comparing the whole map also proves that no further key is sent.
  const std::map<std::string, std::string> keys = {
      {"a", "d"}, {"d", "I"}, {"i", "12"}, {"q", "2"}};
  EXPECT_EQ(commands->front().keys, keys);
}

TEST(Base64, MatchesKnownEncodings) {
  using namespace std::literals;
  struct Case {
    std::string_view bytes, text;
  };
  // Lengths 0 to 6 go through each padding case twice. The last row reaches both special digits:
  // FB FF splits into 62, 63 and 60, which are +, / and 8, then one = fills the group.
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
