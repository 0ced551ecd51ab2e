// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/font8x8.h"
#include "platform/graphics/framebuffer.h"
#include "teacher/png_file.h"

namespace grating {

// The colours of a picture on paper, by the screen's colour number: the black background white,
// white black, and every light colour darkened so that it stays readable on white.
extern const Palette kPrintPalette;

// Fitted to A4 portrait: printed at 300 dots per inch, each screen pixel a 3x3 block: 1920 dots,
// 16.3 cm wide. At true size the same 3x3 blocks, 28 screen pixels to the centimetre.
inline constexpr int kPrintScale = 3;
inline constexpr std::uint32_t kPrintPixelsPerMetre = 11811;  // 300 per inch

// The caption's letters are the 8x8 font's, twice as wide and high, in screen colour 15 (black on
// paper), one line under the other below the picture.
inline constexpr int kCaptionMagnification = 2;
inline constexpr int kCaptionLineHeight = (kGlyphHeight + 4) * kCaptionMagnification;
inline constexpr int kCaptionMargin = 8;
inline constexpr std::uint8_t kCaptionColour = 15;

// The glyph of a character of a caption (a code point): printable ASCII as the font has it, and
// the Cyrillic letters and the dash that the captions use; nothing for any other.
std::optional<Glyph> CaptionGlyph(char32_t character);

// The picture with its caption below it: the framebuffer's pixels, then the lines (UTF-8), each
// starting at the picture's left margin; a character without a glyph stays blank, and whatever
// passes the right edge is cut off.
IndexedImage PrintImage(const Framebuffer& frame, const std::vector<std::string>& caption_lines);

}  // namespace grating
