// SPDX-License-Identifier: MIT
#include "teacher/print_picture.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/text/cp866.h"

namespace grating {
namespace {

// A glyph drawn as eight rows of eight: '#' a set pixel, '.' a blank one; the rightmost column
// stays blank, as in the 8x8 font.
consteval Glyph Drawn(std::string_view rows) {
  Glyph glyph{};
  std::size_t at = 0;
  for (std::size_t row = 0; row < glyph.size(); ++row) {
    for (int column = 0; column < kGlyphWidth; ++column, ++at) {
      if (rows[at] == '#') glyph[row] = static_cast<std::uint8_t>(glyph[row] | (0x80 >> column));
      else if (rows[at] != '.') throw "a glyph row holds only '#' and '.'";
    }
    if (row + 1 < glyph.size() && rows[at++] != ' ') throw "glyph rows are separated by blanks";
    if ((glyph[row] & 1) != 0) throw "the rightmost column stays blank";
  }
  return glyph;
}

struct Letter {
  char32_t character;
  Glyph glyph;
};

// The letters that look like Latin ones (а е о р с у) take the font's own glyphs.
constexpr Letter kLetters[] = {
    {U'в', Drawn("........ ........ .####... .#...#.. .####... .#...#.. .####... ........")},
    {U'д', Drawn("........ ........ ..###... ..#.#... ..#.#... ..#.#... .#####.. .#...#..")},
    {U'ж', Drawn("........ ........ .#.#.#.. .#.#.#.. ..###... .#.#.#.. .#.#.#.. ........")},
    {U'з', Drawn("........ ........ .####... .....#.. ..###... .....#.. .####... ........")},
    {U'и', Drawn("........ ........ .#...#.. .#..##.. .#.#.#.. .##..#.. .#...#.. ........")},
    {U'й', Drawn("..#.#... ...#.... .#...#.. .#..##.. .#.#.#.. .##..#.. .#...#.. ........")},
    {U'к', Drawn("........ ........ .#...#.. .#..#... .###.... .#..#... .#...#.. ........")},
    {U'л', Drawn("........ ........ ..####.. ..#..#.. ..#..#.. ..#..#.. .#...#.. ........")},
    {U'м', Drawn("........ ........ .#...#.. .##.##.. .#.#.#.. .#...#.. .#...#.. ........")},
    {U'н', Drawn("........ ........ .#...#.. .#...#.. .#####.. .#...#.. .#...#.. ........")},
    {U'п', Drawn("........ ........ .#####.. .#...#.. .#...#.. .#...#.. .#...#.. ........")},
    {U'т', Drawn("........ ........ .#####.. ...#.... ...#.... ...#.... ...#.... ........")},
    {U'ф', Drawn("........ ...#.... ..###... .#.#.#.. .#.#.#.. .#.#.#.. ..###... ...#....")},
    {U'ы', Drawn("........ ........ .#...#.. .#...#.. .##..#.. .#.#.#.. .##..#.. ........")},
    {U'ь', Drawn("........ ........ .#...... .#...... .####... .#...#.. .####... ........")},
    {U'я', Drawn("........ ........ ..####.. .#...#.. ..####.. ..#..#.. .#...#.. ........")},
    {U'Ф', Drawn("...#.... .#####.. #..#..#. #..#..#. .#####.. ...#.... ...#.... ........")},
    {U'–', Drawn("........ ........ ........ ######.. ........ ........ ........ ........")},
};

constexpr std::pair<char32_t, char> kLatinLookalikes[] = {
    {U'а', 'a'}, {U'е', 'e'}, {U'о', 'o'}, {U'р', 'p'}, {U'с', 'c'}, {U'у', 'y'},
};

}  // namespace

// Screen colour number: what it becomes on paper.
extern const Palette kPrintPalette = {{
    {255, 255, 255},  // 0 black: the background, white paper
    {0, 0, 170},      // 1 blue
    {0, 130, 0},      // 2 green, darker
    {0, 120, 120},    // 3 cyan, darker
    {170, 0, 0},      // 4 red
    {170, 0, 170},    // 5 magenta
    {150, 75, 0},     // 6 brown: the frame and the legend
    {85, 85, 85},     // 7 light grey: dark grey
    {130, 130, 130},  // 8 dark grey: a lighter grey
    {40, 40, 220},    // 9 light blue, darker
    {0, 120, 0},      // 10 light green, darker
    {0, 110, 140},    // 11 light cyan, darker
    {200, 0, 0},      // 12 light red, darker
    {180, 0, 180},    // 13 light magenta, darker
    {150, 110, 0},    // 14 yellow: dark yellow
    {0, 0, 0},        // 15 white: the ruler and the texts, black
}};

std::optional<Glyph> CaptionGlyph(char32_t character) {
  if (character >= kFirstGlyph && character <= kLastGlyph) {
    return GlyphOf(static_cast<std::uint8_t>(character));
  }
  for (const auto& [cyrillic, latin] : kLatinLookalikes) {
    if (cyrillic == character) return GlyphOf(static_cast<std::uint8_t>(latin));
  }
  for (const Letter& letter : kLetters) {
    if (letter.character == character) return letter.glyph;
  }
  return std::nullopt;
}

IndexedImage PrintImage(const Framebuffer& frame, const std::vector<std::string>& caption_lines) {
  IndexedImage image = ImageOf(frame);
  const int caption_height =
      kCaptionMargin * 2 + kCaptionLineHeight * static_cast<int>(caption_lines.size());
  image.height += caption_height;
  image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 0);
  for (std::size_t line = 0; line < caption_lines.size(); ++line) {
    const int top = kScreenHeight + kCaptionMargin + kCaptionLineHeight * static_cast<int>(line);
    int left = kCaptionMargin * 2;
    for (const char32_t character : Utf8ToCodePoints(caption_lines[line])) {
      const std::optional<Glyph> glyph = CaptionGlyph(character);
      for (int row = 0; glyph && row < kGlyphHeight; ++row) {
        for (int column = 0; column < kGlyphWidth; ++column) {
          if (((*glyph)[static_cast<std::size_t>(row)] & (0x80 >> column)) == 0) continue;
          for (int dy = 0; dy < kCaptionMagnification; ++dy) {
            for (int dx = 0; dx < kCaptionMagnification; ++dx) {
              const int x = left + column * kCaptionMagnification + dx;
              if (x < image.width) image.Set(x, top + row * kCaptionMagnification + dy, kCaptionColour);
            }
          }
        }
      }
      left += kGlyphWidth * kCaptionMagnification;
    }
  }
  return image;
}

}  // namespace grating
