// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>

namespace grating {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 8;

// One character cell of the 8x8 text font: row 0 at the top, bit 7 of a row is its leftmost
// pixel. Every glyph leaves its rightmost column blank, so that neighbouring characters never touch.
using Glyph = std::array<std::uint8_t, kGlyphHeight>;

inline constexpr std::uint8_t kFirstGlyph = 0x20;  // space
inline constexpr std::uint8_t kLastGlyph = 0x7E;   // tilde

// The glyph of a character: printable ASCII has its own; every other byte is a blank cell.
const Glyph& GlyphOf(std::uint8_t character);

}  // namespace grating
