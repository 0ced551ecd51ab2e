// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/framebuffer.h"

namespace grating {

inline constexpr int kSmallestScale = 1;
inline constexpr int kLargestScale = 8;

// A picture of palette indices, row by row from the top left.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  std::uint8_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
  void Set(int x, int y, std::uint8_t colour) {
    pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x)] = colour;
  }
};

// The framebuffer's pixels as an image.
IndexedImage ImageOf(const Framebuffer& frame);

// A tEXt chunk: a keyword and its text, both Latin-1 (ASCII here).
struct PngText {
  std::string keyword;
  std::string text;
};

// How the file is written: each image pixel enlarged to scale x scale (1 to 8), the texts, and,
// when not 0, the physical size as the file's pixels per metre (pHYs).
struct PngOptions {
  int scale = kSmallestScale;
  std::vector<PngText> texts;
  std::uint32_t pixels_per_metre = 0;
};

// The image as a PNG file's bytes: 8-bit palette indices with the 16 colours of the palette.
// Nothing when the scale is out of range or the encoder fails.
std::optional<std::vector<unsigned char>> EncodePng(const IndexedImage& image,
                                                    const Palette& palette,
                                                    const PngOptions& options);

}  // namespace grating
