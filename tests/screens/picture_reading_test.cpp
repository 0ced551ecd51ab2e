// SPDX-License-Identifier: MIT
#include "screens/picture_reading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "optics/apparatus.h"
#include "picture_test_support.h"
#include "rules/entry_text.h"
#include "screens/pictures.h"

namespace grating {
namespace {

using namespace picture_test;

// The focal lengths the tests of the pictures, the key and the marking take: the ends and the
// middle of the lens's range, and 25 across it.
std::vector<std::string> FocalLengths() {
  std::vector<std::string> lengths = {"0.25", "0.3", "0.35"};
  for (int k = 0; k < 25; ++k) lengths.push_back("0." + std::to_string(250 + 4 * k));
  return lengths;
}

// The bands of one side as a frame shows them, found here on its own: from the slit's edge out
// to the frame's side, each run of columns that one colour fills over every band row.
std::vector<SeenBand> DrawnBands(const Framebuffer& frame, int step) {
  const auto filled_by = [&frame](int x) -> std::optional<std::uint8_t> {
    const std::uint8_t colour = frame.At(x, 53);
    for (int y = 53; y <= 277; ++y) {
      if (frame.At(x, y) != colour) return std::nullopt;
    }
    if (colour == kBlack) return std::nullopt;
    return colour;
  };
  std::vector<SeenBand> bands;
  for (int d = 2; d < 280; ++d) {
    const int x = 325 + step * d;
    const std::optional<std::uint8_t> colour = filled_by(x);
    if (!colour) continue;
    if (!bands.empty() && bands.back().colour == *colour && bands.back().outer == x - step) {
      bands.back().outer = x;
    } else {
      bands.push_back({*colour, x, x});
    }
  }
  return bands;
}

// The ruler's marks as a frame shows them: the columns right of the slit that are white over the
// rows of a short mark, as distances from the centre.
std::vector<int> DrawnMarks(const Framebuffer& frame) {
  std::vector<int> marks;
  for (int x = 325; x < kScreenWidth; ++x) {
    bool mark = true;
    for (int y = 297; mark && y <= 303; ++y) mark = frame.At(x, y) == kWhite;
    if (mark) marks.push_back(x - 325);
  }
  return marks;
}

std::string Text(const std::vector<SeenBand>& bands) {
  std::string text;
  for (const SeenBand& band : bands) {
    text += std::to_string(band.colour) + ":" + std::to_string(band.inner) + "-" +
            std::to_string(band.outer) + " ";
  }
  return text;
}

class PictureReadingTest : public PictureTest {};

// The reader of a picture against what the pictures draw, at every focal length the tests take:
// the bands of each side with their colours and columns, the ruler in a filter's picture only,
// and its 41 marks 7 columns apart.
TEST_F(PictureReadingTest, ReadsTheBandsAndTheRulerThePicturesDraw) {
  std::vector<int> ruler_marks;
  for (int k = 0; k <= 40; ++k) ruler_marks.push_back(7 * k);
  int bands_read = 0;
  for (const std::string& focal_length : FocalLengths()) {
    SCOPED_TRACE(focal_length);
    const std::optional<FocalLengthValue> value = ConvertFocalLength(focal_length);
    ASSERT_TRUE(value && value->accepted);
    FocalLength = value->stored;
    std::vector<std::pair<std::string, std::function<void()>>> pictures = {
        {"overview", ShowAllFilters}};
    for (std::uint16_t f = 1; f <= 6; ++f) {
      pictures.emplace_back("filter " + std::to_string(f), [f] { ShowFilterSpectrum(f); });
    }
    for (const auto& [name, show] : pictures) {
      SCOPED_TRACE(name);
      const Framebuffer& frame = Show(show).framebuffer;
      const PictureReading reading = ReadPicture(frame);
      EXPECT_EQ(Text(reading.right), Text(DrawnBands(frame, +1)));
      EXPECT_EQ(Text(reading.left), Text(DrawnBands(frame, -1)));
      const bool filter = name != "overview";
      EXPECT_EQ(reading.ruler, filter);
      EXPECT_EQ(reading.marks, DrawnMarks(frame));
      EXPECT_EQ(reading.marks, filter ? ruler_marks : std::vector<int>());
      bands_read += static_cast<int>(reading.right.size() + reading.left.size());
      if (filter) {
        for (const SeenBand& band : reading.right) {
          EXPECT_EQ(band.colour, FilterColours[static_cast<std::size_t>(name.back() - '0')]);
        }
      }
    }
  }
  // Each focal length shows 30 or more bands in the overview alone.
  EXPECT_GT(bands_read, 28 * 60);
}

// The marks around a band on one side, as places among the marks.
TEST(MarksAround, AreTheLastMarkAtOrBeforeTheBandAndTheFirstAtOrBeyondIt) {
  const std::vector<int> marks = {0, 7, 14, 21};
  struct Case {
    int inner;
    int outer;
    std::optional<std::pair<int, int>> around;
  };
  const Case kCases[] = {
      {8, 9, std::pair{1, 2}},      // between two marks
      {7, 7, std::pair{1, 1}},      // one column on a mark
      {7, 14, std::pair{1, 2}},     // from one mark to the next
      {6, 8, std::pair{0, 2}},      // across a mark
      {0, 0, std::pair{0, 0}},      // on the first
      {20, 21, std::pair{2, 3}},    // up to the last
      {20, 22, std::nullopt},       // beyond the last
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.inner) + "-" + std::to_string(c.outer));
    const std::optional<EnclosingMarks> around = MarksAround(marks, c.inner, c.outer);
    ASSERT_EQ(around.has_value(), c.around.has_value());
    if (around) {
      EXPECT_EQ(std::pair(around->nearer, around->farther), *c.around);
    }
  }
  EXPECT_EQ(MarksAround({}, 3, 4).has_value(), false);
  EXPECT_EQ(MarksAround({7, 14}, 3, 4).has_value(), false);  // no mark at or before the band
}

}  // namespace
}  // namespace grating
