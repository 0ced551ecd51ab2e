// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "optics/apparatus.h"
#include "picture_test_support.h"
#include "platform/graphics/font8x8.h"
#include "screens/pictures.h"

namespace grating {
namespace {

using namespace picture_test;

// Shows the picture of a single filter and compares it with rows computed in the tests: the edges
// of the bands, the frame and slit, and the ruler below. ShowAt sets the global FocalLength first
// and wraps the call in a lambda, which carries the filter number into a Show that passes no
// arguments.
class FilterSpectrum : public PictureTest {
 protected:
  const Framebuffer& ShowAt(Real6 focal_length, std::uint16_t filter) {
    FocalLength = focal_length;
    return Show([filter] { ShowFilterSpectrum(filter); }).framebuffer;
  }
};

// The outer left edge of green in order 2 lies at 133.7476 and is drawn at 133, where the overview
// of all filters rounds it to 134.
TEST_F(FilterSpectrum, OuterEdgesAreTruncatedAndInnerEdgesRounded) {
  struct Case {
    const char* what;
    Real6 focal_length;
    std::uint16_t filter;
    std::vector<BandBar> bars;  // right and left band of each order drawn
  };
  // Blue has a single wavelength, yet its two edges can differ: at 551.5519 the inner one rounds
  // to 552 and the outer one is cut to 551, so the bar is two columns wide and its ends are in
  // reverse order.
  const Case kCases[] = {
      {"green at 0.3", kFocalLength030, 4,
       {{417, 418, 2}, {233, 231, 2}, {513, 516, 2}, {137, 133, 2}}},
      {"blue at 0.3", kFocalLength030, 2,
       {{398, 398, 9}, {252, 251, 9}, {473, 473, 9}, {177, 176, 9}, {552, 551, 9}, {98, 98, 9}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::uint8_t colour = c.bars.front().colour;
    ExpectField(ShowAt(c.focal_length, c.filter), BandRow(colour, c.bars));
  }
}

// The outer edges are 602.004 and 47.996, and truncation makes them 602 and 47. The black columns
// 603 and 46 next to them show that the bands go no further.
TEST_F(FilterSpectrum, RedOfOrder2AtFocalLength035ReachesColumns602And47) {
  const Row row = RowOf(ShowAt(kFocalLength035, 6), kBandRow);
  const auto red_runs = Runs(row, 4);
  // ASSERT is needed because front() and back() below must not be called on an empty list.
  ASSERT_GE(red_runs.size(), 3u);  // the slit, and a band on each side of it at least
  EXPECT_EQ(red_runs.front(), std::make_pair(47, 80));
  EXPECT_EQ(red_runs.back(), std::make_pair(570, 602));
  EXPECT_EQ(row[46], kBlack);
  EXPECT_EQ(row[603], kBlack);
}

TEST_F(FilterSpectrum, FrameAndSlitInEveryFiltersColour) {
  for (std::uint16_t filter = 1; filter <= 6; ++filter) {
    SCOPED_TRACE(filter);
    const Framebuffer& frame = ShowAt(kFocalLength030, filter);
    EXPECT_EQ(display_->frames().back().title_utf8, "Светофильтр " + std::to_string(filter));
    const auto colour = static_cast<std::uint8_t>(FilterColours[filter]);
    for (int y = 50; y <= 280; ++y) {
      EXPECT_EQ(frame.At(45, y), kBrown);
      EXPECT_EQ(frame.At(605, y), kBrown);
    }
    for (int x = 45; x <= 605; ++x) {
      EXPECT_EQ(frame.At(x, 50), kBrown);
      EXPECT_EQ(frame.At(x, 280), kBrown);
    }
    for (int y = 51; y <= 279; ++y) {
      const bool band_row = y >= 53 && y <= 277;
      // Columns 323 and 327 are the slit's neighbours and must stay black, which fixes its width
      // at three columns around 325.
      for (int x = 323; x <= 327; ++x) {
        const bool slit = band_row && x >= 324 && x <= 326;
        EXPECT_EQ(frame.At(x, y), slit ? colour : kBlack) << x << "," << y;
      }
    }
  }
}

// Draws `text` as OutTextXY places it, for the expected picture.
void DrawText(std::vector<Row>& rows, int first_row, int x, int y, const std::string& text,
              std::uint8_t colour) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Glyph& glyph = GlyphOf(static_cast<std::uint8_t>(text[i]));
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int column = 0; column < kGlyphWidth; ++column) {
        // The highest bit is the leftmost column of the glyph. Clear bits are skipped, so the
        // background stays as it was.
        if ((glyph[static_cast<std::size_t>(row)] & (0x80 >> column)) == 0) continue;
        const int at = x + static_cast<int>(i) * kGlyphWidth + column;
        rows[static_cast<std::size_t>(y + row - first_row)][static_cast<std::size_t>(at)] = colour;
      }
    }
  }
}

TEST_F(FilterSpectrum, RulerAndLegendBelowTheField) {
  const Framebuffer& frame = ShowAt(kFocalLength030, 4);

  // Everything below the frame: the axis, 81 ticks, the labels in white and the legend in brown.
  constexpr int kFirstRow = 281;
  std::vector<Row> expected(kScreenHeight - kFirstRow, Row{});
  auto set = [&expected](int x, int y) {
    expected[static_cast<std::size_t>(y - kFirstRow)][static_cast<std::size_t>(x)] = kWhite;
  };
  for (int x = 45; x <= 605; ++x) set(x, 300);
  int ticks = 0;
  for (int x = 45; x <= 605; x += 7) {
    // Runs from -40 to 40. The distance from column 325 is a multiple of 7 at every tick, so the
    // division is exact on the left side too.
    const int k = (x - 325) / 7;
    const bool long_tick = k % 4 == 0;
    for (int y = long_tick ? 295 : 297; y <= (long_tick ? 305 : 303); ++y) set(x, y);
    if (long_tick) {
      // 10 9 ... 1 0 1 ... 10 from left to right, the outermost starting at columns 42 and 602.
      const int label = k < 0 ? -k / 4 : k / 4;
      DrawText(expected, kFirstRow, x - 3, 310, std::to_string(label), kWhite);
    }
    ++ticks;
  }
  // Guards the loop above: (605 - 45) / 7 + 1 = 81.
  EXPECT_EQ(ticks, 81);
  DrawText(expected, kFirstRow, 50, 400, "|-| - 2.5 mm", kBrown);

  for (int y = kFirstRow; y < kScreenHeight; ++y) {
    EXPECT_EQ(RowOf(frame, y), expected[static_cast<std::size_t>(y - kFirstRow)]) << "row " << y;
  }
}

}  // namespace
}  // namespace grating
