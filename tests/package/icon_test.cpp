// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "icon.h"

namespace grating {
namespace {

// Checks ShrinkToIcon on small pictures written as rows of digits, one digit per colour index.
// FromRows turns such rows into a picture, row after row, and Rows turns an icon back into text,
// so that a failed comparison prints readable rows. The width comes from the first row alone, so
// there must be at least one row and all must be equally long.
IndexedPicture FromRows(const std::vector<std::string>& rows) {
  IndexedPicture picture{static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), {}};
  for (const std::string& row : rows)
    for (char digit : row) picture.pixels.push_back(static_cast<std::uint8_t>(digit - '0'));
  return picture;
}

// Indices above 9 would come out as characters other than digits, so the cases keep to 0 to 9.
std::vector<std::string> Rows(const IndexedPicture& picture) {
  std::vector<std::string> rows(static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) rows[y] += static_cast<char>('0' + picture.At(x, y));
  return rows;
}

TEST(IconTest, EachPixelTakesTheColourCoveringMostOfItsBlockApartFromTheBackground) {
  struct Case {
    const char* name;
    std::vector<std::string> picture;
    Square part;
    int size;
    std::vector<std::string> icon;
  };
  // In the first case each icon pixel covers 4x4 pixels: the line fills only 4 of the top left 16,
  // yet 1 wins because background 0 counts only when nothing else is there. In the third, the
  // blocks start at 0, 2 and 5, so the 5 at column 2, row 2 lands in the middle.
  const Case kCases[] = {
      {"a line one pixel wide shows at a quarter of the size",
       {"00100000", "00100000", "00100000", "00100000",
        "00000000", "00000000", "00000000", "66666666"},
       {0, 0, 8}, 2, {"10", "66"}},
      {"most of the block wins; a tie goes to the smaller index",
       {"2233", "2230", "0044", "0055"}, {0, 0, 4}, 2, {"23", "04"}},
      {"blocks of 2, 3 and 3 pixels when 8 does not divide by 3",
       {"00000000", "00000009", "00500000", "00000000",
        "00000000", "00000000", "00000000", "00000000"},
       {0, 0, 8}, 3, {"009", "050", "000"}},
      {"only the part is looked at",
       {"7777", "7107", "7007", "7777"}, {1, 1, 2}, 2, {"10", "00"}},
      {"the same size copies the part", {"12", "34"}, {0, 0, 2}, 2, {"12", "34"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto icon = ShrinkToIcon(FromRows(c.picture), c.part, c.size, 0);
    // Stops the test here, since the next line dereferences the icon.
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(Rows(*icon), c.icon);
  }
}

TEST(IconTest, NothingForAPartOutsideThePictureOrSmallerThanTheIcon) {
  const IndexedPicture picture = FromRows({"0000", "0000", "0000", "0000"});
  struct Case {
    Square part;
    int size;
  };
  // In the 4x4 picture these parts run past the right edge (1 + 4 > 4), past the bottom and past
  // the left; then come an icon larger than its part and an icon of size 0.
  constexpr Case kCases[] = {{{1, 0, 4}, 2}, {{0, 1, 4}, 2}, {{-1, 0, 2}, 2},
                             {{0, 0, 2}, 3}, {{0, 0, 4}, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.part.x << "," << c.part.y << " side " << c.part.side
                                    << " size " << c.size);
    EXPECT_FALSE(ShrinkToIcon(picture, c.part, c.size, 0).has_value());
  }
}

}  // namespace
}  // namespace grating
