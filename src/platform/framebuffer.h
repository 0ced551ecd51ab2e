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

// The graphics screen: one palette index per pixel, row by row from the top left.
struct Framebuffer {
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels{};

  std::uint8_t At(int x, int y) const { return pixels[y * kScreenWidth + x]; }
  friend bool operator==(const Framebuffer&, const Framebuffer&) = default;
};

}  // namespace grating
