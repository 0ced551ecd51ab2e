// SPDX-License-Identifier: MIT
#pragma once

// Independent decoders for the terminal image encoder tests: the system's sixel decoder
// (sixel2png, Debian package libsixel-bin) with a small PNG reader, and a kitty graphics
// transmission taken apart chunk by chunk (base64, zlib, RGB), each checking the rules of its
// format on the way.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/framebuffer.h"
#include "platform/terminal_image/kitty_encoder.h"
#include "platform_test_support.h"

// Takes encoder output back to pixels and compares them with a Framebuffer, along two separate
// paths. Sixel bytes go through an external program and a PNG file into an RgbImage, and
// ExpectSameFrame matches its pixels by nearest palette colour. Kitty bytes are split into
// commands, joined, decoded and inflated in memory, and ExpectSameRgb demands exact colours. The
// parsing helpers report bad input as nullopt alone; DecodeSixel and DecodeKittyTransmission also
// record a test failure, so a caller has to check the optional before using it.
extern char** environ;

namespace grating::image_decoding {

struct RgbImage {
  int width = 0;
  int height = 0;
  // Row by row from the top: pixel (x, y) is at y * width + x. Alpha is not kept.
  std::vector<Rgb> pixels;
};

inline std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  // Each byte becomes unsigned before it is widened; where char is signed, 0x80 and above would
  // otherwise fill the upper bits with ones. The caller ensures that four bytes exist from `at`.
  return std::uint32_t{static_cast<std::uint8_t>(bytes[at])} << 24 |
         std::uint32_t{static_cast<std::uint8_t>(bytes[at + 1])} << 16 |
         std::uint32_t{static_cast<std::uint8_t>(bytes[at + 2])} << 8 |
         static_cast<std::uint8_t>(bytes[at + 3]);
}

inline int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  // Ties go to a (left), then b (above), then c (upper left), the order PNG prescribes; another
  // order would rebuild different bytes. For a=10, b=20, c=15, p is 15 and the distances are 5, 5
  // and 0, so c is returned.
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Reads an 8-bit RGB or RGBA PNG, not interlaced: what the sixel decoder writes.
inline std::optional<RgbImage> ReadPng(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), {}};
  // A file that could not be opened reads as an empty string and ends here too.
  if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
  RgbImage image;
  int channels = 0;
  std::string idat;
  // A chunk is a length, a type, the data and a CRC: 12 bytes besides the data. IHDR at 8 with 13
  // data bytes puts the next chunk at 33. The CRC is stepped over, not checked.
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length = BigEndian32(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    const std::string data = bytes.substr(at + 8, length);
    if (type == "IHDR") {
      image.width = static_cast<int>(BigEndian32(data, 0));
      image.height = static_cast<int>(BigEndian32(data, 4));
      const int depth = data[8], colour_type = data[9], interlace = data[12];
      if (depth != 8 || interlace != 0) return std::nullopt;
      if (colour_type == 2) channels = 3;
      else if (colour_type == 6) channels = 4;
      else return std::nullopt;
    } else if (type == "IDAT") {
      // The IDAT chunks together hold one zlib stream that may be cut anywhere, so they are joined
      // before inflating.
      idat += data;
    }
    at += 12 + length;
  }
  // Still zero when no IHDR was met.
  if (channels == 0) return std::nullopt;
  const std::size_t stride = static_cast<std::size_t>(image.width) * channels;
  // Each row is preceded by its filter byte: 640x480 in RGB takes (1920 + 1) * 480 = 922080 bytes.
  // The inflated data has to fill this exactly.
  std::vector<std::uint8_t> raw((stride + 1) * image.height);
  uLongf raw_size = raw.size();
  if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(idat.data()),
                 idat.size()) != Z_OK ||
      raw_size != raw.size())
    return std::nullopt;
  // The row above the first counts as zeros, as the filters require.
  std::vector<std::uint8_t> previous(stride, 0), row(stride);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* line = &raw[y * (stride + 1)];
    const int filter = line[0];
    for (std::size_t i = 0; i < stride; ++i) {
      // The same channel of the pixel to the left, already rebuilt, hence read from `row` and not
      // from `line`; zero for the first pixel.
      const int a = i >= static_cast<std::size_t>(channels) ? row[i - channels] : 0;
      const int b = previous[i];
      const int c = i >= static_cast<std::size_t>(channels) ? previous[i - channels] : 0;
      int predictor = 0;
      switch (filter) {
        case 0: predictor = 0; break;
        case 1: predictor = a; break;
        case 2: predictor = b; break;
        case 3: predictor = (a + b) / 2; break;
        case 4: predictor = Paeth(a, b, c); break;
        default: return std::nullopt;
      }
      // The sum wraps modulo 256, as PNG filtering does: 250 + 10 gives 4.
      row[i] = static_cast<std::uint8_t>(line[1 + i] + predictor);
    }
    for (int x = 0; x < image.width; ++x)
      image.pixels.push_back({row[x * channels], row[x * channels + 1], row[x * channels + 2]});
    previous = row;
  }
  return image;
}

// The palette index whose colour lies nearest to `colour`.
inline int NearestColour(const Palette& palette, Rgb colour) {
  int best = 0;
  long best_distance = -1;
  for (int index = 0; index < kColourCount; ++index) {
    const long dr = palette[index].red - colour.red, dg = palette[index].green - colour.green,
               db = palette[index].blue - colour.blue;
    const long distance = dr * dr + dg * dg + db * db;
    // A negative distance means nothing is chosen yet. The strict comparison keeps the lowest
    // index on a tie, so a palette with two equal colours never yields the second.
    if (best_distance < 0 || distance < best_distance) best = index, best_distance = distance;
  }
  return best;
}

// The image that sixel2png makes of `sixel`; nullopt (and a test failure) when it cannot.
inline std::optional<RgbImage> DecodeSixel(const std::string& sixel) {
  const test::TemporaryFolder directory("grating-sixel");
  const auto input = directory.path() / "picture.six", output = directory.path() / "picture.png";
  // The temporary stream is closed at the end of this statement, so the whole input is on disk
  // before the child starts.
  std::ofstream(input, std::ios::binary) << sixel;
  // Named strings, because argv keeps pointers into them until the child is started.
  const std::string input_text = input.string(), output_text = output.string();
  const char* argv[] = {"sixel2png", "-i", input_text.c_str(), "-o", output_text.c_str(),
                        nullptr};
  std::optional<RgbImage> image;
  pid_t child = 0;
  if (posix_spawnp(&child, "sixel2png", nullptr, nullptr, const_cast<char**>(argv), environ) !=
      0) {
    ADD_FAILURE() << "sixel2png (Debian package libsixel-bin) cannot be started";
  } else {
    int status = 0;
    // The PNG is complete only once the child has ended; waiting also reaps it.
    waitpid(child, &status, 0);
    // A child killed by a signal fails the first test. The status printed is the raw one from
    // waitpid: on Linux, exit code 1 shows as 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ADD_FAILURE() << "sixel2png failed with status " << status;
    } else {
      image = ReadPng(output);
      if (!image) ADD_FAILURE() << "sixel2png wrote no PNG that can be read";
    }
  }
  return image;
}

// The decoded image shows the top left `width` x `height` of the frame, each pixel by its
// nearest palette colour, as a square of `scale` x `scale` pixels of the image.
inline void ExpectSameFrame(const Framebuffer& frame, const RgbImage& image,
                            const Palette& palette,
                            int width = kScreenWidth, int height = kScreenHeight, int scale = 1) {
  // The size checks keep the indexing below in range. A failed ASSERT leaves only this function;
  // the calling test goes on.
  ASSERT_EQ(image.width, width * scale);
  ASSERT_EQ(image.height, height * scale);
  int mismatches = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const int decoded = NearestColour(palette, image.pixels[y * image.width + x]);
      // Integer division maps the square back: at scale 3, image columns 3 to 5 all read frame
      // column 1.
      const int wanted = frame.At(x / scale, y / scale);
      // All mismatches are counted, but only the first ten are described.
      if (decoded != wanted && ++mismatches <= 10)
        ADD_FAILURE() << "image pixel (" << x << ", " << y << "): decoded colour " << decoded
                      << ", framebuffer colour " << wanted << " at (" << x / scale << ", "
                      << y / scale << ")";
    }
  EXPECT_EQ(mismatches, 0);
}

// One graphics command: its keys and its payload.
struct KittyCommand {
  std::map<std::string, std::string> keys;
  std::string payload;
};

// Splits a transmission into its APC graphics commands; nothing may stand between them.
inline std::optional<std::vector<KittyCommand>> ParseKittyCommands(std::string_view bytes) {
  // Empty input gives an empty list, not nullopt; DecodeKittyTransmission rejects that case
  // itself.
  std::vector<KittyCommand> commands;
  while (!bytes.empty()) {
    if (bytes.substr(0, 3) != "\x1b_G") return std::nullopt;
    const std::size_t end = bytes.find("\x1b\\");
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view body = bytes.substr(3, end - 3);
    bytes.remove_prefix(end + 2);
    KittyCommand command;
    const std::size_t semicolon = body.find(';');
    // Without a semicolon the whole body is control data and the payload stays empty. The body
    // "m=0;QUJD" gives key m with "0" and payload "QUJD".
    std::string_view control = body.substr(0, semicolon);
    if (semicolon != std::string_view::npos) command.payload = body.substr(semicolon + 1);
    while (!control.empty()) {
      const std::size_t comma = control.find(',');
      const std::string_view pair = control.substr(0, comma);
      const std::size_t equals = pair.find('=');
      if (equals == std::string_view::npos) return std::nullopt;
      // A key given twice keeps its last value.
      command.keys[std::string(pair.substr(0, equals))] = pair.substr(equals + 1);
      control = comma == std::string_view::npos ? "" : control.substr(comma + 1);
    }
    commands.push_back(command);
  }
  return commands;
}

// An independent base64 decoder: the standard alphabet, '=' padding only at the end.
inline std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text) {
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
    // Only the last group may be padded. An '=' anywhere else reaches value_of, gives -1 and
    // rejects the text; so does "QQ=A", whose third character is still looked up.
    const int padding = last ? (text[at + 3] == '=') + (text[at + 2] == '=') : 0;
    std::uint32_t group = 0;
    for (int i = 0; i < 4; ++i) {
      const int value = i >= 4 - padding ? 0 : value_of(text[at + i]);
      if (value < 0) return std::nullopt;
      group = group << 6 | static_cast<std::uint32_t>(value);
    }
    // Four 6-bit values make 24 bits, and each padding character drops one byte from the end:
    // "QUI=" gives 0x414200, of which 0x41 and 0x42 are kept.
    bytes.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) bytes.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) bytes.push_back(static_cast<std::uint8_t>(group));
  }
  return bytes;
}

// The transmission decoded back: chunks -> base64 -> zlib -> RGB, checking the chunking rules.
inline std::optional<std::vector<std::uint8_t>> DecodeKittyTransmission(const std::string& bytes) {
  const auto commands = ParseKittyCommands(bytes);
  if (!commands || commands->empty()) {
    ADD_FAILURE() << "not a sequence of graphics commands";
    return std::nullopt;
  }
  std::string payload;
  for (std::size_t i = 0; i < commands->size(); ++i) {
    const KittyCommand& command = (*commands)[i];
    const bool last = i + 1 == commands->size();
    // Every chunk but the last announces more with m=1; a single chunk counts as the last and
    // carries 0.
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
  // Decoded only after joining, so padding inside an earlier chunk makes the base64 invalid.
  const auto compressed = DecodeBase64(payload);
  if (!compressed) {
    ADD_FAILURE() << "payload is not base64";
    return std::nullopt;
  }
  // One byte more than a full picture: data one byte too long still inflates and then fails the
  // size check in ExpectSameRgb, while anything longer fails here.
  std::vector<std::uint8_t> rgb(kScreenWidth * kScreenHeight * 3 + 1);
  uLongf size = rgb.size();
  if (uncompress(rgb.data(), &size, compressed->data(), compressed->size()) != Z_OK) {
    ADD_FAILURE() << "payload does not inflate";
    return std::nullopt;
  }
  // uncompress has set size to the bytes really written, so a short picture stays visibly short.
  rgb.resize(size);
  return rgb;
}

// The decoded RGB holds every pixel of the frame in exactly its palette colour.
inline void ExpectSameRgb(const Framebuffer& frame, const Palette& palette,
                          const std::vector<std::uint8_t>& rgb) {
  ASSERT_EQ(rgb.size(), std::size_t{kScreenWidth * kScreenHeight * 3});
  int mismatches = 0;
  for (std::size_t pixel = 0; pixel < Framebuffer::kPixelCount; ++pixel) {
    const Rgb wanted = palette[frame.Pixel(pixel)];
    // Compared exactly, with no nearest-colour step, since this path carries full 8-bit
    // components.
    const Rgb decoded = {rgb[pixel * 3], rgb[pixel * 3 + 1], rgb[pixel * 3 + 2]};
    if (decoded != wanted && ++mismatches <= 10)
      ADD_FAILURE() << "pixel " << pixel % kScreenWidth << ", " << pixel / kScreenWidth;
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace grating::image_decoding
