// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "dialog_test_support.h"
#include "dialogs/dialogs.h"
#include "platform/console/key.h"
#include "support/expected_texts.h"

namespace grating::testing {
namespace {

const std::string kMenu1{expected::kFilterMenu};
const std::string kMenu2{expected::kFilterMenuFirstRow};
const std::string kMenu3{expected::kFilterMenuSecondRow};
const std::string kRefusal{expected::kFilterRefusal};
const std::string kQuestion{expected::kPictureQuestion};

// The filter menu after a focal length of 0.3 has been accepted.
class FilterChoice : public PictureDialogTest {
 protected:
  void Restart() override {
    PictureDialogTest::Restart();
    FocalLength = kNearest0_3;
  }

  // The filter whose picture the display showed last, judged by its title and the colour of the
  // slit, which is drawn in the filter's colour.
  void ExpectLastPictureOf(int filter) const {
    ASSERT_FALSE(display().frames().empty());
    const FakeDisplay::Frame& frame = display().frames().back();
    EXPECT_EQ(frame.title_utf8, PictureTitle(filter));
    EXPECT_EQ(frame.framebuffer.At(325, 150), FilterColours[static_cast<std::size_t>(filter)]);
  }
};

TEST_F(FilterChoice, ShowsTheChosenFilterAndLeavesOnLowerCaseQ) {
  struct Case {
    const char* entry;
    int filter;
  };
  constexpr Case kCases[] = {
      {"1", 1},       {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"6", 6},
      {"04", 4},      {"0000006", 6},
      {"00000041", 4},  // cut to 0000004
      {"0000006x", 6},  // cut to 0000006
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.entry);
    Restart();
    console().TypeLine(c.entry);
    console().TypeLine("");  // Enter ends the picture
    console().Type("q");
    EXPECT_EQ(Run(ObserveFilters), std::nullopt);
    ExpectLastPictureOf(c.filter);
    EXPECT_EQ(display().open_count(), 1);
    EXPECT_EQ(display().close_count(), 1);
    EXPECT_FALSE(display().is_open());
    EXPECT_EQ(Screen(), "");
    EXPECT_EQ(CursorRow(), 0);
    EXPECT_EQ(CursorColumn(), 0);
  }
}

TEST_F(FilterChoice, ShowsTheMenuOnAClearedScreenAndReadsOnLineFour) {
  console().TypeLine("12345678");
  EXPECT_EQ(Run(ObserveFilters), 255);
  // The line editor echoes the whole line; only its first seven characters are the entry.
  EXPECT_EQ(Screen(), Lines({kMenu1, kMenu2, kMenu3, "12345678", kRefusal + "^C"}));
}

// After the picture the question stands alone on the cleared text screen, and a key is awaited
// with the cursor on the line below it.
TEST_F(FilterChoice, AsksTheQuestionOnTheFirstLineAfterThePicture) {
  console().TypeLine("4");
  console().TypeLine("");
  EXPECT_EQ(Run(ObserveFilters), 255);
  EXPECT_EQ(Screen(), Lines({kQuestion, "^C"}));
  EXPECT_FALSE(display().is_open());
}

// The refusal stands on the line after the entry with the cursor right behind it, and a key is
// awaited there: the scripted keys run out at that wait.
TEST_F(FilterChoice, RefusesWithTheCursorBehindTheMessage) {
  struct Case {
    const char* entry;
  };
  constexpr Case kCases[] = {
      // out of 1..6
      {"0"}, {"7"}, {"10"}, {"99"}, {"65537"},  // 65537 would be 1 in 16 bits
      {"65540"}, {"1000004"}, {"0000000"},
      {"00000004"},   // cut to 0000000
      {"4abcdefgh"},  // cut to 4abcdef
      // first character not a digit
      {""}, {" 3"}, {"+3"}, {"-3"}, {"$3"}, {"a"},
      // not a whole number: converts to 0
      {"3 "}, {"3a"}, {"3.0"}, {"4$"}, {"3e0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.entry);
    Restart();
    console().TypeLine(c.entry);
    EXPECT_EQ(Run(ObserveFilters), 255);
    EXPECT_EQ(Screen(), Lines({kMenu1, kMenu2, kMenu3, Shown(c.entry), kRefusal + "^C"}));
    EXPECT_EQ(display().open_count(), 0);
  }
}

// Any key after a refusal, and any key but q after a picture, brings back the menu on a cleared
// screen; nothing of that key reaches the next entry.
TEST_F(FilterChoice, AnyOtherKeyStartsANewPass) {
  struct Case {
    const char* name;
    Key key;
  };
  constexpr Case kCases[] = {
      {"Q", CharacterKey('Q')},
      {"Enter", CharacterKey('\r')},
      {"letter", CharacterKey('x')},
      {"digit", CharacterKey('5')},
      {"Esc", CharacterKey(0x1B)},
      {"F1", ExtendedKey(scan_code::kF1)},
      {"F12", ExtendedKey(scan_code::kF12)},
      {"Down", ExtendedKey(scan_code::kDown)},
      {"Insert", ExtendedKey(scan_code::kInsert)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Restart();
    console().TypeLine("7");
    console().Press(c.key);  // after the refusal
    console().TypeLine("3");
    console().TypeLine("");
    console().Press(c.key);  // after the picture
    console().TypeLine("9");
    EXPECT_EQ(Run(ObserveFilters), 255);
    EXPECT_EQ(Screen(), Lines({kMenu1, kMenu2, kMenu3, "9", kRefusal + "^C"}));
    EXPECT_EQ(display().open_count(), 1);
    ExpectLastPictureOf(3);
  }
}

TEST_F(FilterChoice, ShowsAsManyPicturesAsAsked) {
  for (const char* entry : {"4", "1", "6", "6"}) {
    console().TypeLine(entry);
    console().TypeLine("");
    console().Type("Q");
  }
  console().TypeLine("2");
  console().TypeLine("");
  console().Type("q");
  EXPECT_EQ(Run(ObserveFilters), std::nullopt);
  EXPECT_EQ(display().open_count(), 5);
  EXPECT_EQ(display().close_count(), 5);
  ExpectLastPictureOf(2);
  EXPECT_EQ(Screen(), "");
  EXPECT_EQ(console().keys_left(), 0U);
}

}  // namespace
}  // namespace grating::testing
