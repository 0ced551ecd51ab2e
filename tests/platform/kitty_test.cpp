#include "platform/terminal_image/kitty_encoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal_image/base64.h"
#include "terminal_image_test_frames.h"

namespace grating {
namespace {

using test_frames::kStandardPalette;

// One graphics command: its keys and its payload.
struct Command {
  std::map<std::string, std::string> keys;
  std::string payload;
};

// Splits a transmission into its APC graphics commands; nothing may stand between them.
std::optional<std::vector<Command>> ParseCommands(std::string_view bytes) {
  std::vector<Command> commands;
  while (!bytes.empty()) {
    if (bytes.substr(0, 3) != "\x1b_G") return std::nullopt;
    const std::size_t end = bytes.find("\x1b\\");
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view body = bytes.substr(3, end - 3);
    bytes.remove_prefix(end + 2);
    Command command;
    const std::size_t semicolon = body.find(';');
    std::string_view control = body.substr(0, semicolon);
    if (semicolon != std::string_view::npos) command.payload = body.substr(semicolon + 1);
    while (!control.empty()) {
      const std::size_t comma = control.find(',');
      const std::string_view pair = control.substr(0, comma);
      const std::size_t equals = pair.find('=');
      if (equals == std::string_view::npos) return std::nullopt;
      command.keys[std::string(pair.substr(0, equals))] = pair.substr(equals + 1);
      control = comma == std::string_view::npos ? "" : control.substr(comma + 1);
    }
    commands.push_back(command);
  }
  return commands;
}

// An independent base64 decoder: the standard alphabet, '=' padding only at the end.
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  auto value_of = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    const int padding = last ? (text[at + 3] == '=') + (text[at + 2] == '=') : 0;
    std::uint32_t group = 0;
    for (int i = 0; i < 4; ++i) {
      const int value = i >= 4 - padding ? 0 : value_of(text[at + i]);
      if (value < 0) return std::nullopt;
      group = group << 6 | static_cast<std::uint32_t>(value);
    }
    bytes.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) bytes.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) bytes.push_back(static_cast<std::uint8_t>(group));
  }
  return bytes;
}

// The transmission decoded back: chunks -> base64 -> zlib -> RGB, checking the chunking rules.
std::optional<std::vector<std::uint8_t>> DecodeTransmission(const std::string& bytes) {
  const auto commands = ParseCommands(bytes);
  if (!commands || commands->empty()) {
    ADD_FAILURE() << "not a sequence of graphics commands";
    return std::nullopt;
  }
  std::string payload;
  for (std::size_t i = 0; i < commands->size(); ++i) {
    const Command& command = (*commands)[i];
    const bool last = i + 1 == commands->size();
    EXPECT_EQ(command.keys.at("m"), last ? "0" : "1") << "chunk " << i;
    if (i > 0) {
      EXPECT_EQ(command.keys.size(), 1u) << "chunk " << i << " has more keys than m";
    }
    if (!last) {
      EXPECT_EQ(command.payload.size(), kKittyChunkCharacters) << "chunk " << i;
    }
    EXPECT_LE(command.payload.size(), kKittyChunkCharacters);
    payload += command.payload;
  }
  const auto compressed = DecodeBase64(payload);
  if (!compressed) {
    ADD_FAILURE() << "payload is not base64";
    return std::nullopt;
  }
  std::vector<std::uint8_t> rgb(kScreenWidth * kScreenHeight * 3 + 1);
  uLongf size = rgb.size();
  if (uncompress(rgb.data(), &size, compressed->data(), compressed->size()) != Z_OK) {
    ADD_FAILURE() << "payload does not inflate";
    return std::nullopt;
  }
  rgb.resize(size);
  return rgb;
}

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
    const auto rgb = DecodeTransmission(EncodeKitty(c.frame, *c.palette, {}));
    ASSERT_TRUE(rgb.has_value());
    ASSERT_EQ(rgb->size(), std::size_t{kScreenWidth * kScreenHeight * 3});
    int mismatches = 0;
    for (std::size_t pixel = 0; pixel < c.frame.pixels.size(); ++pixel) {
      const Rgb wanted = (*c.palette)[c.frame.pixels[pixel]];
      const Rgb decoded = {(*rgb)[pixel * 3], (*rgb)[pixel * 3 + 1], (*rgb)[pixel * 3 + 2]};
      if (decoded != wanted && ++mismatches <= 10)
        ADD_FAILURE() << "pixel " << pixel % kScreenWidth << ", " << pixel / kScreenWidth;
    }
    EXPECT_EQ(mismatches, 0);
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
        ParseCommands(EncodeKitty(test_frames::NoiseFrame(5), kStandardPalette, c.placement));
    ASSERT_TRUE(commands.has_value());
    ASSERT_GT(commands->size(), 1u);
    auto keys = commands->front().keys;
    keys.erase("m");
    EXPECT_EQ(keys, c.keys);
  }
}

TEST(KittyEncoding, DeleteNamesTheImageAndSuppressesTheReply) {
  const auto commands = ParseCommands(KittyDeleteImage(12));
  ASSERT_TRUE(commands.has_value());
  ASSERT_EQ(commands->size(), 1u);
  const std::map<std::string, std::string> keys = {
      {"a", "d"}, {"d", "I"}, {"i", "12"}, {"q", "2"}};
  EXPECT_EQ(commands->front().keys, keys);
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
