// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "screens/picture_text.h"
#include "platform/graphics/framebuffer.h"

namespace grating {
namespace {

// Fills the columns from `first` to `last` of the band rows in a colour.
void DrawBand(Framebuffer& frame, int first, int last, std::uint8_t colour) {
  for (int y = 53; y <= 277; ++y) {
    for (int x = first; x <= last; ++x) frame.SetAt(x, y, colour);
  }
}

// The frame, the slit and, for a filter's picture, the ruler in white: its axis, and a mark every
// 7 columns out from the centre over the rows 297 to 303.
Framebuffer Field(std::uint8_t slit_colour, bool ruler) {
  Framebuffer frame;
  for (int x = 45; x <= 605; ++x) {
    frame.SetAt(x, 50, 6);
    frame.SetAt(x, 280, 6);
    if (ruler) frame.SetAt(x, 300, 15);
    if (ruler && (x - 45) % 7 == 0) {
      for (int y = 297; y <= 303; ++y) frame.SetAt(x, y, 15);
    }
  }
  for (int y = 50; y <= 280; ++y) {
    frame.SetAt(45, y, 6);
    frame.SetAt(605, y, 6);
  }
  DrawBand(frame, 324, 326, slit_colour);
  return frame;
}

TEST(PictureText, FilterBandsAreToldByTheRulerMarksAroundThem) {
  Framebuffer frame = Field(2, true);
  DrawBand(frame, 417, 418, 2);  // between the marks at 416 (3.25 cm) and 423 (3.5 cm)
  DrawBand(frame, 231, 233, 2);  // the same on the left
  DrawBand(frame, 514, 521, 2);  // from the mark 27 (6.75 cm) to the mark 28, both on its edges
  DrawBand(frame, 136, 136, 2);  // one column, on the mark 27 on the left
  EXPECT_EQ(PictureText("Светофильтр 4", frame),
            "Светофильтр 4, зеленый, линейка в сантиметрах от центра. "
            "порядок 1, справа: между 3,25 и 3,5 см; порядок 1, слева: между 3,25 и 3,5 см; "
            "порядок 2, справа: между 6,75 и 7 см; порядок 2, слева: на делении 6,75 см.");
}

TEST(PictureText, TheOverviewNamesEachColourWithTheOrdersOfItsBands) {
  Framebuffer frame = Field(15, false);
  DrawBand(frame, 393, 396, 5);
  DrawBand(frame, 254, 257, 5);
  DrawBand(frame, 470, 474, 5);
  DrawBand(frame, 398, 398, 9);
  DrawBand(frame, 475, 476, 9);  // beside a band of another colour: a band of its own
  EXPECT_EQ(PictureText("Все светофильтры", frame),
            "Все светофильтры. Фиолетовый: справа порядки 1, 2; слева порядок 1. "
            "Синий: справа порядки 1, 2.");
}

TEST(PictureText, AFilterWithoutBandsSaysSo) {
  EXPECT_EQ(PictureText("Светофильтр 6", Field(4, true)),
            "Светофильтр 6, линейка в сантиметрах от центра. Полос нет.");
}

}  // namespace
}  // namespace grating
