// SPDX-License-Identifier: MIT
#include "platform/graphics/raster.h"

#include <algorithm>
#include <cstddef>

#include "platform/graphics/font8x8.h"

namespace grating {
namespace {

constexpr std::uint8_t kBackground = 0;

// Sets one pixel; true when it was of another colour.
bool SetPixel(Framebuffer& screen, std::size_t index, std::uint8_t colour) {
  if (screen.Pixel(index) == colour) return false;
  screen.SetPixel(index, colour);
  return true;
}

// Takes long long because DrawLine and DrawText pass coordinates that may lie outside the int
// range; they are narrowed only after the bounds check. This check is also the only clipping that
// lines have across their major axis.
void Plot(Framebuffer& screen, long long x, long long y, std::uint8_t colour) {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
  if (SetPixel(screen, Framebuffer::Index(static_cast<int>(x), static_cast<int>(y)), colour))
    ++screen.changes;
}

}  // namespace

void BlackenScreen(Framebuffer& screen) {
  constexpr std::size_t kPage = 4096;
  constexpr std::uint8_t kBlackPair = kBackground | kBackground << 4;
  auto& pairs = screen.pairs;
  // The screen is 153600 bytes, which is 37 full chunks and one of 2048 bytes, so the end of the
  // last chunk has to be cut to the array's size.
  for (std::size_t at = 0; at < pairs.size(); at += kPage) {
    const auto first = pairs.begin() + static_cast<std::ptrdiff_t>(at);
    const auto last =
        pairs.begin() + static_cast<std::ptrdiff_t>(std::min(at + kPage, pairs.size()));
    if (std::any_of(first, last, [](std::uint8_t pair) { return pair != kBlackPair; })) {
      std::fill(first, last, kBlackPair);
      ++screen.changes;
    }
  }
}

void FillRectangle(Framebuffer& screen, int x1, int y1, int x2, int y2, std::uint8_t colour) {
  const int left = std::max(std::min(x1, x2), 0);
  const int right = std::min(std::max(x1, x2), kScreenWidth - 1);
  const int top = std::max(std::min(y1, y2), 0);
  const int bottom = std::min(std::max(y1, y2), kScreenHeight - 1);
  // A rectangle wholly beside the screen ends here: x from 700 to 800 gives left 700 and right
  // 639. One wholly above or below needs no test, as the row loop then runs zero times.
  if (left > right) return;
  // Both halves of the byte get the colour, so it must be 0 to 15; higher bits would spill into
  // the right pixel's half.
  const auto pair = static_cast<std::uint8_t>(colour | colour << 4);
  bool changed = false;
  for (int y = top; y <= bottom; ++y) {
    // A pixel at either end that shares its byte with one outside, then whole bytes.
    std::size_t first = Framebuffer::Index(left, y);
    std::size_t end = Framebuffer::Index(right, y) + 1;
    // For columns 3 to 8 of row 0, first is 3 and end is 9: pixels 3 and 8 are set singly, leaving
    // bytes 2 and 3 for pixels 4 to 7. SetPixel stands left of the || so that it runs even when
    // `changed` is already true.
    if (first % 2 == 1) changed = SetPixel(screen, first++, colour) || changed;
    if (end % 2 == 1 && first < end) changed = SetPixel(screen, --end, colour) || changed;
    const auto from = screen.pairs.begin() + static_cast<std::ptrdiff_t>(first / 2);
    const auto to = screen.pairs.begin() + static_cast<std::ptrdiff_t>(end / 2);
    if (std::all_of(from, to, [pair](std::uint8_t bits) { return bits == pair; })) continue;
    std::fill(from, to, pair);
    changed = true;
  }
  if (changed) ++screen.changes;
}

// With int endpoints, t and n_length can each come near 2^32, so twice their product in DrawLine
// needs more than 64 bits.
__extension__ typedef __int128 Wide;

void DrawLine(Framebuffer& screen, int x1, int y1, int x2, int y2, std::uint8_t colour) {
  const long long dx = static_cast<long long>(x2) - x1;
  const long long dy = static_cast<long long>(y2) - y1;
  const bool steep = (dy < 0 ? -dy : dy) > (dx < 0 ? -dx : dx);
  // Along the major axis m, across it n.
  const long long m1 = steep ? y1 : x1;
  const long long n1 = steep ? x1 : y1;
  const long long dm = steep ? dy : dx;
  const long long dn = steep ? dx : dy;
  const long long m_step = dm < 0 ? -1 : 1;
  const long long n_step = dn < 0 ? -1 : 1;
  const long long m_length = dm < 0 ? -dm : dm;
  const long long n_length = dn < 0 ? -dn : dn;
  const long long m_limit = steep ? kScreenHeight - 1 : kScreenWidth - 1;

  // The steps t = 0..m_length whose major coordinate m1 + m_step * t lies on the screen.
  long long first = m_step > 0 ? -m1 : m1 - m_limit;
  long long last = m_step > 0 ? m_limit - m1 : m1;
  first = std::max(first, 0LL);
  last = std::min(last, m_length);
  for (long long t = first; t <= last; ++t) {
    const long long m = m1 + m_step * t;
    long long offset = 0;
    if (m_length > 0) {
      // Adding m_length before dividing by twice m_length rounds to nearest: from (0, 0) to (4,
      // 2), t = 1 gives (4 + 4) / 8 = 1. A single point has m_length 0 and must not reach this
      // division.
      offset = static_cast<long long>((Wide{2} * t * n_length + m_length) / (Wide{2} * m_length));
    }
    const long long n = n1 + n_step * offset;
    if (steep) {
      Plot(screen, n, m, colour);
    } else {
      Plot(screen, m, n, colour);
    }
  }
}


void DrawText(Framebuffer& screen, int x, int y, std::string_view text, std::uint8_t colour) {
  long long left = x;
  for (char character : text) {
    const Glyph& glyph = GlyphOf(static_cast<std::uint8_t>(character));
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int column = 0; column < kGlyphWidth; ++column) {
        if ((glyph[static_cast<std::size_t>(row)] & (0x80u >> column)) != 0) {
          Plot(screen, left + column, static_cast<long long>(y) + row, colour);
        }
      }
    }
    left += kGlyphWidth;
    // Characters left of the screen are still walked through, since later ones may reach it; past
    // the right edge none can.
    if (left >= kScreenWidth) break;
  }
}

}  // namespace grating
