// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "optics/apparatus.h"
#include "picture_test_support.h"
#include "real6_test_support.h"
#include "screens/observation_field.h"
#include "screens/pictures.h"

namespace grating {
namespace {

using namespace picture_test;
using test::Double;

// One pair of order and filter of the overview at the focal length 0.3: the distances in metres,
// the column values to four decimals and the bars as drawn. A pair whose P2 lies outside the field
// has no P1 and no bars (drawn false).
struct OverviewPair {
  int order;
  // Counts from 1 and serves directly as the index into SpectralLines and FilterColours.
  int filter;
  bool drawn;
  // p1 belongs to the filter's Lambda1 and p2 to its Lambda2. They are equal for filters 2 and 3,
  // whose bars are one column wide here.
  double p1, p2;
  // Columns before rounding, at 2800 columns per metre on either side of column 325: 0.024319517 m
  // is 68.0946 columns, which gives 393.0946 on the right and 256.9054 on the left.
  double right1, right2, left1, left2;
  int right_first, right_second, left_first, left_second;
};

// The rows stand in drawing order, by order and then by filter, and a test below relies on it. The
// last three pairs are left out because P2 falls past the field: 0.105946715 m would be column
// 621.65, while the frame's side is at 605.
constexpr OverviewPair kOverviewAt030[] = {
    {1, 1, true, 0.024319517, 0.025471315, 393.0946, 396.3197, 256.9054, 253.6803, 393, 396, 257, 254},
    {1, 2, true, 0.026138654, 0.026138654, 398.1882, 398.1882, 251.8118, 251.8118, 398, 398, 252, 252},
    {1, 3, true, 0.030151134, 0.030151134, 409.4232, 409.4232, 240.5768, 240.5768, 409, 409, 241, 241},
    {1, 4, true, 0.032957090, 0.033507060, 417.2799, 418.8198, 232.7201, 231.1802, 417, 419, 233, 231},
    {1, 5, true, 0.034852848, 0.035036524, 422.5880, 423.1023, 227.4120, 226.8977, 423, 423, 227, 227},
    {1, 6, true, 0.036691382, 0.041182635, 427.7359, 440.3114, 222.2641, 209.6886, 428, 440, 222, 210},
    {2, 1, true, 0.049125691, 0.051502578, 462.5519, 469.2072, 187.4481, 180.7928, 463, 469, 187, 181},
    {2, 2, true, 0.052882962, 0.052882962, 473.0723, 473.0723, 176.9277, 176.9277, 473, 473, 177, 177},
    {2, 3, true, 0.061237244, 0.061237244, 496.4643, 496.4643, 153.5357, 153.5357, 496, 496, 154, 154},
    {2, 4, true, 0.067140824, 0.068304423, 512.9943, 516.2524, 137.0057, 133.7476, 513, 516, 137, 134},
    {2, 5, true, 0.071161268, 0.071552247, 524.2516, 525.3463, 125.7484, 124.6537, 524, 525, 126, 125},
    {2, 6, true, 0.075086872, 0.084797083, 535.2432, 562.4318, 114.7568, 87.5682, 535, 562, 115, 88},
    {3, 1, true, 0.074955441, 0.078717468, 534.8752, 545.4089, 115.1248, 104.5911, 535, 545, 115, 105},
    {3, 2, true, 0.080911376, 0.080911376, 551.5519, 551.5519, 98.4481, 98.4481, 552, 552, 98, 98},
    {3, 3, true, 0.094345635, 0.094345635, 589.1678, 589.1678, 60.8322, 60.8322, 589, 589, 61, 61},
    {3, 4, false, 0, 0.105946715, 0, 0, 0, 0, 0, 0, 0, 0},
    {3, 5, false, 0, 0.111360649, 0, 0, 0, 0, 0, 0, 0, 0},
    {3, 6, false, 0, 0.134066181, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Gives the distance of a maximum for the filter's Lambda2 when longest is set, else for its
// Lambda1. The focal length is not an argument: it comes from the global FocalLength, which the
// caller must set first.
Extended Position(int filter, int order, bool longest) {
  const LinePair& lines = SpectralLines[static_cast<std::size_t>(filter)];
  const std::optional<Real6> p =
      MaximumPosition(longest ? lines.Lambda2 : lines.Lambda1, static_cast<std::uint16_t>(order));
  // EXPECT_TRUE records a failure but does not stop the function, so an empty result is replaced
  // by zero below instead of being dereferenced.
  EXPECT_TRUE(p);
  return p ? Widen(*p) : kExtendedZero;
}

// Uses flags of its own, so that one raised here belongs to this conversion alone.
int RoundedRightColumn(Extended p) {
  ExtendedFlags flags;
  const int column = Round(RightColumn(p, flags), flags);
  EXPECT_FALSE(flags.Any());
  return column;
}

class Overview : public PictureTest {
 protected:
  const Framebuffer& ShowAt(Real6 focal_length) {
    // The picture takes its focal length from this global, so it has to be set before the picture
    // is shown.
    FocalLength = focal_length;
    return Show(ShowAllFilters).framebuffer;
  }
};

TEST_F(Overview, ColumnValuesOfEveryPairAtFocalLength030) {
  FocalLength = kFocalLength030;
  for (const OverviewPair& pair : kOverviewAt030) {
    SCOPED_TRACE(testing::Message() << "order " << pair.order << ", filter " << pair.filter);
    const Extended p2 = Position(pair.filter, pair.order, true);
    // The tolerances are half a unit of the table's last decimal: 5e-10 for nine decimals here,
    // and 5e-5 for the four decimals of the columns.
    EXPECT_NEAR(Double(p2), pair.p2, 5e-10);
    // P2 alone decides whether the pair is drawn, so it is checked first; the table has no other
    // values for a pair that is left out.
    EXPECT_EQ(InsideField(p2), pair.drawn);
    if (!pair.drawn) continue;
    const Extended p1 = Position(pair.filter, pair.order, false);
    ExtendedFlags flags;
    EXPECT_NEAR(Double(p1), pair.p1, 5e-10);
    EXPECT_NEAR(Double(RightColumn(p1, flags)), pair.right1, 5e-5);
    EXPECT_NEAR(Double(RightColumn(p2, flags)), pair.right2, 5e-5);
    EXPECT_NEAR(Double(LeftColumn(p1, flags)), pair.left1, 5e-5);
    EXPECT_NEAR(Double(LeftColumn(p2, flags)), pair.left2, 5e-5);
    EXPECT_EQ(Round(RightColumn(p1, flags), flags), pair.right_first);
    EXPECT_EQ(Round(RightColumn(p2, flags), flags), pair.right_second);
    EXPECT_EQ(Round(LeftColumn(p1, flags), flags), pair.left_first);
    EXPECT_EQ(Round(LeftColumn(p2, flags), flags), pair.left_second);
    // The flags collect over all the conversions of the pair, so one check at the end covers them.
    EXPECT_FALSE(flags.Any());
  }
}

TEST_F(Overview, TheBandsAtFocalLength030CoverEachOtherInTheirOrder) {
  const Framebuffer& frame = ShowAt(kFocalLength030);
  EXPECT_EQ(display_->frames().back().title_utf8, "Все светофильтры");
  // The sequence matters, because a later bar paints over an earlier one where they overlap.
  std::vector<BandBar> bars;
  for (const OverviewPair& pair : kOverviewAt030) {
    if (!pair.drawn) continue;
    const auto colour = static_cast<std::uint8_t>(FilterColours[static_cast<std::size_t>(pair.filter)]);
    bars.push_back({pair.right_first, pair.right_second, colour});
    // A left bar runs from its inner edge outwards, so its first column is the larger one.
    bars.push_back({pair.left_first, pair.left_second, colour});
  }
  ExpectField(frame, BandRow(kWhite, bars));
  for (int y : {0, 49, 281, 479}) EXPECT_EQ(RowOf(frame, y), Row{}) << "row " << y;

  // Red of order 2 shows only where the violet and blue bands of order 3 leave it.
  constexpr std::uint8_t kRed = 4;
  // Red of order 2 spans 535 to 562. Violet of order 3 covers 535 to 545 and blue covers 552,
  // which leaves 546 to 551 and 553 to 562; the left side mirrors this. Red of order 1, 428 to
  // 440, is untouched because order 2 begins at 463.
  const std::vector<std::pair<int, int>> red = {{88, 97},   {99, 104},  {210, 222},
                                                {428, 440}, {546, 551}, {553, 562}};
  EXPECT_EQ(Runs(RowOf(frame, kBandRow), kRed), red);
}

TEST_F(Overview, WhichPairsAreDrawnDependsOnTheFocalLength) {
  struct Case {
    const char* what;
    Real6 focal_length;
    int pairs;
    bool order3[6];  // filters 1 to 6
  };
  constexpr Case kCases[] = {
      {"0.25", kFocalLength025, 17, {true, true, true, true, true, false}},
      {"0.3", kFocalLength030, 15, {true, true, true, false, false, false}},
      {"0.35", kFocalLength035, 14, {true, true, false, false, false, false}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Row row = RowOf(ShowAt(c.focal_length), kBandRow);
    // Position reads the global, so it is set again here instead of relying on what showing the
    // picture leaves in it.
    FocalLength = c.focal_length;
    int drawn_pairs = 0;
    for (int order = 1; order <= 3; ++order) {
      for (int filter = 1; filter <= 6; ++filter) {
        SCOPED_TRACE(testing::Message() << "order " << order << ", filter " << filter);
        const auto colour = FilterColours[static_cast<std::size_t>(filter)];
        const int inner = RoundedRightColumn(Position(filter, order, false));
        const int outer = RoundedRightColumn(Position(filter, order, true));
        // A drawn pair shows its colour somewhere between its edges (later bands may cover the
        // rest); a pair left out has its colour nowhere from its inner edge outwards.
        bool seen = false;
        // The edges of a pair that is left out can lie beyond the screen, so the search is cut at
        // its last column to stay inside the row.
        for (int x = inner; x <= std::min(outer, kScreenWidth - 1); ++x) {
          seen = seen || row[static_cast<std::size_t>(x)] == colour;
        }
        bool seen_outside = false;
        for (int x = std::min(inner, kScreenWidth - 1); x < kScreenWidth; ++x) {
          seen_outside = seen_outside || row[static_cast<std::size_t>(x)] == colour;
        }
        const bool expected = order < 3 || c.order3[filter - 1];
        // For a drawn pair seen must be true; for one left out seen_outside must be false.
        // Comparing the chosen flag with expected covers both.
        EXPECT_EQ(expected ? seen : seen_outside, expected);
        drawn_pairs += seen ? 1 : 0;
      }
    }
    EXPECT_EQ(drawn_pairs, c.pairs);
    // Nothing lies beyond the frame's sides.
    for (int x = 0; x < 45; ++x) EXPECT_EQ(row[static_cast<std::size_t>(x)], kBlack) << x;
    for (int x = 606; x < kScreenWidth; ++x) EXPECT_EQ(row[static_cast<std::size_t>(x)], kBlack) << x;
  }
}

TEST_F(Overview, EveryLeftBarIsTheMirrorImageOfItsRightBar) {
  for (const Real6 focal_length : {kFocalLength025, kFocalLength030, kFocalLength035}) {
    const Row row = RowOf(ShowAt(focal_length), kBandRow);
    // The axis is column 325, so a column and its mirror image add up to 650, as the frame's sides
    // 45 and 605 do.
    for (int x = 45; x <= 605; ++x) {
      // ASSERT stops at the first difference, which keeps one shifted bar from printing a message
      // for each of its columns.
      ASSERT_EQ(row[static_cast<std::size_t>(x)], row[static_cast<std::size_t>(650 - x)])
          << "column " << x << " at focal length " << Double(Widen(focal_length));
    }
  }
}

TEST_F(Overview, TheOutermostBandAtFocalLength035IsRedOfOrder2) {
  const Row row = RowOf(ShowAt(kFocalLength035), kBandRow);
  FocalLength = kFocalLength035;
  // This lies just inside the field: 0.098929930 m is 277.004 columns, so the outer edge rounds to
  // 602 on the right and 48 on the left.
  EXPECT_NEAR(Double(Position(6, 2, true)), 0.098929930, 5e-10);
  // Red over 570..602 and 48..80, partly covered by violet (569.85 to 582.14 and 80.15 to 67.86)
  // and blue (589.31 and 60.69) of order 3; nothing between it and the frame's sides.
  const Row expected = BandRow(kWhite, {{570, 602, 4}, {48, 80, 4}, {570, 582, 5}, {80, 68, 5},
                                        {589, 589, 9}, {61, 61, 9}});
  for (int x = 45; x <= 605; ++x) {
    // The columns between hold bars that the expected row does not list, so only the outer parts
    // are compared.
    if (x > 80 && x < 570) continue;
    EXPECT_EQ(row[static_cast<std::size_t>(x)], expected[static_cast<std::size_t>(x)]) << x;
  }
}

TEST_F(Overview, KeysBeforeEnterBelongToTheDroppedLine) {
  FocalLength = kFocalLength030;
  // These three keys come before the Enter that ends the picture, and none of them may end it
  // early.
  console_.Type("12q");
  const std::size_t frames_before = display_->frames().size();
  Show(ShowAllFilters);
  // The picture was on the screen for each of the four keys.
  EXPECT_EQ(display_->frames().size(), frames_before + 4);
}

}  // namespace
}  // namespace grating
