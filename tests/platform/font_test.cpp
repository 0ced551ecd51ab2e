// SPDX-License-Identifier: MIT
#include "platform/graphics/font8x8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace grating {
namespace {

// Checks the shapes that GlyphOf hands out: characters from kFirstGlyph to kLastGlyph differ from
// one another and leave a gap on the right, a sample of other bytes gives an empty glyph, and
// digits are centred where a ruler label needs them.
TEST(Font, EveryPrintableCharacterHasItsOwnGlyphWithABlankRightColumn) {
  std::set<Glyph> seen;
  for (int character = kFirstGlyph; character <= kLastGlyph; ++character) {
    SCOPED_TRACE(static_cast<char>(character));
    const Glyph& glyph = GlyphOf(static_cast<std::uint8_t>(character));
    int set_pixels = 0;
    for (std::uint8_t row : glyph) {
      EXPECT_EQ(row & 0x01, 0) << "the rightmost column must stay blank";
      for (int bit = 0; bit < 8; ++bit) set_pixels += (row >> bit) & 1;
    }
    if (character == ' ') {
      EXPECT_EQ(set_pixels, 0);
    } else {
      EXPECT_GT(set_pixels, 0);
    }
    EXPECT_TRUE(seen.insert(glyph).second) << "the same glyph as another character";
  }
}

TEST(Font, OtherBytesAreBlank) {
  constexpr std::uint8_t kBytes[] = {0x00, 0x0D, 0x1F, 0x7F, 0x80, 0xA0, 0xFF};
  for (std::uint8_t byte : kBytes) {
    SCOPED_TRACE(static_cast<int>(byte));
    EXPECT_EQ(GlyphOf(byte), Glyph{});
  }
}

TEST(Font, DigitsSitOverTheirFourthColumn) {
  // A ruler label starts three columns left of its tick, so a digit is centred on column 3.
  for (char digit = '0'; digit <= '9'; ++digit) {
    SCOPED_TRACE(digit);
    // Both start outside the glyph, so the first set pixel replaces them. A digit without pixels
    // would leave 8 and -1, whose sum of 7 fails below.
    int leftmost = 8;
    int rightmost = -1;
    for (std::uint8_t row : GlyphOf(static_cast<std::uint8_t>(digit))) {
      for (int column = 0; column < 8; ++column) {
        if ((row & (0x80 >> column)) == 0) continue;
        leftmost = std::min(leftmost, column);
        rightmost = std::max(rightmost, column);
      }
    }
    // Compares twice the centre, because halving would hide an error: columns 1 to 6 add up to 7,
    // which integer division turns into 3.
    EXPECT_EQ(leftmost + rightmost, 2 * 3);
  }
}

}  // namespace
}  // namespace grating
