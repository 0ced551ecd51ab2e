// SPDX-License-Identifier: MIT
#include "platform/terminal_image/sixel_encoder.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/control_sequences/escape_sequences.h"

namespace grating {
namespace {

constexpr int kBandRows = 6;
// The sink is called at least once every this many bands of the image.
constexpr int kBandsBetweenPieces = 16;

// A colour channel 0..255 as the nearest whole percentage.
int Percent(std::uint8_t channel) { return (channel * 100 + 127) / 255; }

// One run of `count` equal sixel characters: repeated as they are up to three, "!count" beyond.
void AppendRun(std::string& out, char sixel, int count) {
  if (count > 3) {
    out += '!';
    AppendNumber(out, count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

}  // namespace

std::string EncodeSixel(const Framebuffer& frame, const Palette& palette) {
  return EncodeSixel(frame, palette, kScreenWidth, kScreenHeight);
}

std::string EncodeSixel(const Framebuffer& frame, const Palette& palette, int width, int height,
                        int scale) {
  std::string out;
  EncodeSixel(frame, palette, width, height, scale, [&out](std::string_view piece) {
    out += piece;
    return true;
  });
  return out;
}

bool EncodeSixel(const Framebuffer& frame, const Palette& palette, int width, int height,
                 int scale, const ImageSink& sink) {
  width = std::clamp(width, 0, kScreenWidth);
  height = std::clamp(height, 0, kScreenHeight);
  scale = std::max(scale, 1);
  std::array<bool, kColourCount> used{};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) used[frame.At(x, y) & 15] = true;

  std::string out;
  out.reserve(kImagePieceBytes + 4 * 1024);
  out += "\x1bP9;1;0q\"1;1;";  // aspect 1:1, unset pixels left alone
  AppendNumber(out, width * scale);
  out += ';';
  AppendNumber(out, height * scale);
  for (int colour = 0; colour < kColourCount; ++colour) {
    if (!used[colour]) continue;
    out += '#';
    AppendNumber(out, colour);
    out += ";2;";
    AppendNumber(out, Percent(palette[colour].red));
    out += ';';
    AppendNumber(out, Percent(palette[colour].green));
    out += ';';
    AppendNumber(out, Percent(palette[colour].blue));
  }

  // bits[c][x]: the rows of the current band at the framebuffer's column x that have colour c,
  // bit 0 the top row; the image's rows and columns are the framebuffer's magnified by `scale`.
  std::array<std::array<std::uint8_t, kScreenWidth>, kColourCount> bits;
  const int image_height = height * scale;
  for (int band_top = 0, band = 0; band_top < image_height; band_top += kBandRows, ++band) {
    if (out.size() >= kImagePieceBytes || (band > 0 && band % kBandsBetweenPieces == 0)) {
      if (!sink(out)) return false;
      out.clear();
    }
    for (auto& row : bits) row.fill(0);
    std::array<int, kColourCount> last_column;
    last_column.fill(-1);
    for (int row = 0; row < kBandRows && band_top + row < image_height; ++row) {
      const std::size_t row_start = Framebuffer::Index(0, (band_top + row) / scale);
      for (int x = 0; x < width; ++x) {
        const int colour = frame.Pixel(row_start + static_cast<std::size_t>(x));
        bits[colour][x] |= static_cast<std::uint8_t>(1 << row);
        if (x > last_column[colour]) last_column[colour] = x;
      }
    }
    if (band_top > 0) out += '-';
    bool first = true;
    for (int colour = 0; colour < kColourCount; ++colour) {
      if (last_column[colour] < 0) continue;
      if (!first) out += '$';
      first = false;
      out += '#';
      AppendNumber(out, colour);
      const auto& columns = bits[colour];
      int x = 0;
      while (x <= last_column[colour]) {
        const std::uint8_t value = columns[x];
        int end = x + 1;
        while (end <= last_column[colour] && columns[end] == value) ++end;
        AppendRun(out, static_cast<char>('?' + value), (end - x) * scale);
        x = end;
      }
    }
  }
  out += "\x1b\\";
  return sink(out);
}

}  // namespace grating
