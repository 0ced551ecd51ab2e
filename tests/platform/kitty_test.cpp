// SPDX-License-Identifier: MIT
#include "platform/terminal_image/kitty_encoder.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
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

// Checks the kitty encoder by undoing its work. Test frames go through EncodeKitty, and the escape
// sequences that come out are either decoded to RGB and compared with the frame, or parsed into
// commands whose keys and payloads are examined. The splitting into chunks, the delete command and
// base64 are also driven directly with small inputs. Pieces records what the sink form of
// EncodeKitty hands over and can tell it to stop.
TEST(KittyEncoding, DecodesBackToTheFramebufferExactly) {
  constexpr std::uint32_t kSeed = 977;
  // A palette with no two colours alike and every channel value different, so that a swapped
  // channel or a wrong index shows.
  Palette unusual;
  // Each value fits in a byte, so the casts lose nothing: entry 15 is {241, 120, 175}.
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
    // Fatal, as *rgb is read next; it leaves the whole test, so the cases after a failed one do
    // not run.
    ASSERT_TRUE(rgb.has_value());
    ExpectSameRgb(c.frame, *c.palette, *rgb);
  }
}

TEST(KittyEncoding, FirstChunkDescribesAndPlacesTheImage) {
  struct Case {
    KittyPlacement placement;
    std::map<std::string, std::string> keys;
  };
  // Zero columns and rows leave out "c" and "r"; 60 and 22 must appear as "c=60" and "r=22".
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
    // Whether more chunks follow is tested in ChunksEndWithTheLastOne; without "m" the remaining
    // keys can be compared as a whole map, so an extra key fails too.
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
  constexpr Case kCases[] = {
      {1, 1}, {kChunk - 1, 1}, {kChunk, 1}, {kChunk + 1, 2}, {2 * kChunk, 2}, {3 * kChunk, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.length);
    std::string payload;
    for (std::size_t i = 0; i < c.length; ++i) payload += "ABCDEFGHIJKLMNOPQRSTUVWXYZ"[i % 26];
    const auto commands = ParseKittyCommands(KittyChunks("a=T,", payload));
    ASSERT_TRUE(commands.has_value());
    ASSERT_EQ(commands->size(), c.commands);
    std::string joined;
    for (std::size_t i = 0; i < commands->size(); ++i) {
      const KittyCommand& command = (*commands)[i];
      // at() throws if "m" is missing, so even a single command must carry it, as "0"; three
      // commands give "1", "1", "0".
      EXPECT_EQ(command.keys.at("m"), i + 1 < commands->size() ? "1" : "0") << "command " << i;
      // The control keys passed in, here "a=T,", belong to the first command and must not be
      // repeated.
      EXPECT_EQ(command.keys.count("a"), i == 0 ? 1u : 0u) << "command " << i;
      joined += command.payload;
    }
    EXPECT_EQ(joined, payload);
  }
}

// The pieces handed to a sink as the picture is encoded.
struct Pieces {
  std::vector<std::string> pieces;
  std::size_t stop_at = 0;  // the call that answers false, from 1; 0 for none
  // The sink holds a pointer to this object, which must stay in place for as long as the sink is
  // used.
  ImageSink Sink() {
    return [this](std::string_view piece) {
      pieces.emplace_back(piece);
      // The piece is stored before the count is compared, so the size is the number of this call
      // and never 0. With stop_at 3 the third piece is kept and answered false; a fourth call
      // would be answered true and show up as a fourth piece.
      return pieces.size() != stop_at;
    };
  }
  std::string Joined() const {
    std::string joined;
    for (const std::string& piece : pieces) joined += piece;
    return joined;
  }
  std::size_t Largest() const {
    std::size_t largest = 0;
    for (const std::string& piece : pieces) largest = std::max(largest, piece.size());
    return largest;
  }
};

// At the largest scale the picture is made row by row: handed on in bounded pieces, with the
// sink asked often, and it inflates to the frame with each pixel 12 x 12, row for row (inflated
// as a stream, as the image itself is never held). A sink that answers false stops it there.
TEST(KittyEncoding, LargestPictureHandedOnInBoundedPiecesAndStoppedWhenAsked) {
  constexpr int kScale = 12;
  const Framebuffer frame = test_frames::NoiseFrame(41);
  Pieces made;
  ASSERT_TRUE(EncodeKitty(frame, kStandardPalette, {1, 0, 0, kScale}, made.Sink()));
  // 480 frame rows / 16 = 30 pieces at least; each frame row stands for 12 rows of the image.
  EXPECT_GE(made.pieces.size(), 30u) << "the sink is asked at least every 16 rows";
  EXPECT_LE(made.Largest(), std::size_t{128 * 1024});

  const auto commands = ParseKittyCommands(made.Joined());
  ASSERT_TRUE(commands.has_value());
  EXPECT_EQ(commands->front().keys.at("s"), "7680");
  EXPECT_EQ(commands->front().keys.at("v"), "5760");
  std::string payload;
  for (std::size_t i = 0; i < commands->size(); ++i) {
    EXPECT_EQ((*commands)[i].keys.at("m"), i + 1 < commands->size() ? "1" : "0") << i;
    if (i + 1 < commands->size()) {
      // Chunks must be full up to the last one, however the pieces given to the sink were cut.
      ASSERT_EQ((*commands)[i].payload.size(), kKittyChunkCharacters) << i;
    }
    payload += (*commands)[i].payload;
  }
  const auto compressed = image_decoding::DecodeBase64(payload);
  ASSERT_TRUE(compressed.has_value());

  // Zeroed, so that zlib uses its own allocation functions. The whole input is set once below; the
  // loop then renews just the output buffer.
  z_stream stream{};
  ASSERT_EQ(inflateInit(&stream), Z_OK);
  stream.next_in = const_cast<Bytef*>(compressed->data());
  stream.avail_in = static_cast<uInt>(compressed->size());
  // One image row is 7680 * 3 = 23040 bytes, against some 132 MB for all 5760 rows.
  std::vector<std::uint8_t> row(std::size_t{kScreenWidth * kScale * 3});
  int rows = 0, wrong_rows = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = row.data();
    stream.avail_out = static_cast<uInt>(row.size());
    while (status == Z_OK && stream.avail_out > 0) status = inflate(&stream, Z_NO_FLUSH);
    // A row not filled is not counted: either the data ended exactly with the row before, or it
    // broke off and the row count or status below shows it.
    if (stream.avail_out != 0) break;
    // Surplus rows count as wrong instead of being looked up beyond the frame's last row.
    bool same = rows / kScale < kScreenHeight;
    for (int x = 0; same && x < kScreenWidth * kScale; ++x) {
      // Whole division maps the image back to the frame: column 25 comes from frame column 2, row
      // 5759 from frame row 479.
      const Rgb wanted = kStandardPalette[frame.At(x / kScale, rows / kScale)];
      same = row[x * 3] == wanted.red && row[x * 3 + 1] == wanted.green &&
             row[x * 3 + 2] == wanted.blue;
    }
    // Every wrong row is counted, but just the first five are reported one by one.
    if (!same && ++wrong_rows <= 5) ADD_FAILURE() << "row " << rows;
    ++rows;
  }
  // The checks since inflateInit are not fatal, so this is reached and zlib's state is freed.
  inflateEnd(&stream);
  EXPECT_EQ(status, Z_STREAM_END);
  EXPECT_EQ(rows, kScreenHeight * kScale);
  EXPECT_EQ(wrong_rows, 0);

  Pieces stopped;
  stopped.stop_at = 3;
  EXPECT_FALSE(EncodeKitty(frame, kStandardPalette, {1, 0, 0, kScale}, stopped.Sink()));
  EXPECT_EQ(stopped.pieces.size(), 3u) << "nothing made after the sink said stop";
}

TEST(KittyEncoding, DeleteNamesTheImageAndSuppressesTheReply) {
  const auto commands = ParseKittyCommands(KittyDeleteImage(12));
  ASSERT_TRUE(commands.has_value());
  ASSERT_EQ(commands->size(), 1u);
  // Capital "I" has the terminal free the image's data too, where "i" would remove only its
  // placements.
  const std::map<std::string, std::string> keys = {
      {"a", "d"}, {"d", "I"}, {"i", "12"}, {"q", "2"}};
  EXPECT_EQ(commands->front().keys, keys);
}

TEST(Base64, MatchesKnownEncodings) {
  using namespace std::literals;
  struct Case {
    std::string_view bytes, text;
  };
  // The sv suffix keeps the zero byte: as a plain C string the value would end before it and
  // encode to "//4=".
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
