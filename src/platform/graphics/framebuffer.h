// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace grating {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr int kColourCount = 16;

struct Rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
using Palette = std::array<Rgb, kColourCount>;

// The graphics screen: a colour number of the 16 for each pixel, row by row from the top left,
// two pixels a byte (the left one in the low half). `changes` counts up whenever the screen's
// drawing changes a pixel of a frame that may have been shown, so that whoever shows it can tell a
// changed frame from the one it drew without a copy of its own.
struct Framebuffer {
  static constexpr std::size_t kPixelCount = std::size_t{kScreenWidth} * kScreenHeight;
  std::array<std::uint8_t, kPixelCount / 2> pairs{};
  std::uint64_t changes = 0;

  // The pixel with the given number, counted row by row.
  std::uint8_t Pixel(std::size_t index) const {
    return static_cast<std::uint8_t>((pairs[index / 2] >> (index % 2 * 4)) & 0x0F);
  }
  std::uint8_t At(int x, int y) const { return Pixel(Index(x, y)); }
  // Sets a pixel to a colour number (its low four bits count); `changes` is the caller's.
  void SetPixel(std::size_t index, std::uint8_t colour) {
    const unsigned shift = index % 2 * 4;
    std::uint8_t& pair = pairs[index / 2];
    pair = static_cast<std::uint8_t>((pair & ~(0x0F << shift)) | ((colour & 0x0F) << shift));
  }
  void SetAt(int x, int y, std::uint8_t colour) { SetPixel(Index(x, y), colour); }
  static std::size_t Index(int x, int y) {
    return static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x);
  }
  // Frames are alike when their pixels are.
  friend bool operator==(const Framebuffer& a, const Framebuffer& b) { return a.pairs == b.pairs; }
};

}  // namespace grating
