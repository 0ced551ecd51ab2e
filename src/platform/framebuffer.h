#pragma once

#include <array>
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

// The graphics screen: one palette index per pixel, row by row from the top left. `changes`
// counts up whenever the screen's drawing changes a pixel of a frame that may have been shown, so
// that whoever shows it can tell a changed frame from the one it drew without a copy of its own.
struct Framebuffer {
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels{};
  std::uint64_t changes = 0;

  std::uint8_t At(int x, int y) const { return pixels[y * kScreenWidth + x]; }
  // Frames are alike when their pixels are.
  friend bool operator==(const Framebuffer& a, const Framebuffer& b) { return a.pixels == b.pixels; }
};

}  // namespace grating
