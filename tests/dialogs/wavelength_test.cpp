// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "dialog_test_support.h"
#include "dialogs/dialogs.h"
#include "platform/console/key.h"

namespace grating::testing {
namespace {

// The calculator as it runs in the exercise: after a focal length of 0.3 has been accepted.
class WavelengthCalculator : public DialogTest {
 protected:
  void Restart() override {
    DialogTest::Restart();
    FocalLength = kNearest0_3;
  }
};

TEST_F(WavelengthCalculator, PrintsTheWavelengthInUnitsOf1EMinus7) {
  struct Case {
    const char* order;
    const char* distance;
    const char* number;
  };
  constexpr Case kCases[] = {
      {"1", "0.0329", "5.451"},
      {"2", "0.0329", "2.725"},
      {"3", "0.0329", "1.817"},
      {"1", "0.032957", "5.460"},  // first-order maximum of 546 nm
      {"2", "0.067141", "5.460"},
      {"3", "0.10402", "5.460"},
      {"1", "0.0658", "10.712"},  // six characters, no leading blank
      {"1", "0.001", "0.167"},
      {"1", "0.0001", "0.017"},
      {"1", "1000", "50.000"},     // approaches 50/m
      {"1", "1e38", "50.000"},     // the largest distances a Real6 holds
      {"1", "0", "0.000"},
      {"1", "1e-50", "0.000"},     // stored as 0
      {"1", "3.29E-2", "5.451"},
      {"1", "329e-4", "5.451"},
      {"01", "0.0329", "5.451"},
      {"65535", "1000", "0.001"},  // the largest order
      // Results within 2e-15 of a rounding boundary: computed with double-precision arctangent
      // and sine the first would print 22.572; with the angle, the sine or a product narrowed to
      // double on the way the second would print 43.619.
      {"1", "0.151774075901812466327100992203", "22.571"},
      {"1", "0.535416095432083238847553730011", "43.620"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.order) + " / " + c.distance);
    Restart();
    console().TypeLine(c.order);
    console().TypeLine(c.distance);
    console().Type("q");
    EXPECT_EQ(Run(MeasureWavelength), std::nullopt);
    EXPECT_EQ(Screen(), Lines({kFormula, kOrderPrompt, c.order, kDistancePrompt,
                               Shown(c.distance),
                               ResultLine(c.number), kExitQuestion}));
    EXPECT_EQ(CursorRow(), 7);
    EXPECT_EQ(CursorColumn(), 0);
  }
}

// The refusal comes after both entries and the next pass follows at once, without a key: the
// scripted keys run out at the order entry of that pass.
TEST_F(WavelengthCalculator, RefusesAfterBothEntriesAndAsksAgainAtOnce) {
  struct Case {
    const char* order;
    const char* distance;
  };
  constexpr Case kCases[] = {
      // first character not a digit
      {"-1", "0.0329"},
      {"1", ".0329"},
      {"1", ""},
      {"", "0.0329"},
      {" 1", "0.0329"},
      {"1", " 0.0329"},
      {"+1", "0.0329"},
      {"$1", "0.0329"},
      {"1", "-0.0329"},
      // an order of 0
      {"0", "0.0329"},
      {"00", "0.0329"},
      {"1.5", "0.0329"},
      {"1 ", "0.0329"},
      {"2x", "0.0329"},
      {"99999999999", "0.0329"},  // overflows the conversion: 0
      // an order beyond 16 bits
      {"65536", "0.0329"},
      {"65537", "0.0329"},
      {"2147483647", "0.0329"},
      // a distance that begins with a digit but is not a number as a whole
      {"1", "0,0329"},   // decimal comma
      {"1", "0.0329 "},  // trailing blank
      {"1", "3,29E-2"},
      {"1", "0.03x"},
      {"1", "0.0329x"},
      {"1", "1e"},
      // a distance too large for a Real6
      {"1", "2e38"},
      {"1", "1e4932"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.order) + " / " + c.distance);
    Restart();
    console().TypeLine(c.order);
    console().TypeLine(c.distance);
    EXPECT_EQ(Run(MeasureWavelength), 255);
    EXPECT_EQ(Screen(), Lines({kFormula, kOrderPrompt, Shown(c.order), kDistancePrompt,
                               Shown(c.distance), kCalculatorRefusal, kFormula, kOrderPrompt, "^C"}));
  }
}

// Only a lower-case q ends the calculator; any other key starts a pass that reads both entries
// afresh, with nothing of that key in them.
TEST_F(WavelengthCalculator, OnlyLowerCaseQEndsIt) {
  struct Case {
    const char* name;
    Key key;
  };
  constexpr Case kCases[] = {
      {"Q", CharacterKey('Q')},
      {"Enter", CharacterKey('\r')},
      {"digit", CharacterKey('3')},
      {"F10", ExtendedKey(scan_code::kF1 + 9)},
      {"Left", ExtendedKey(scan_code::kLeft)},
      {"End", ExtendedKey(scan_code::kEnd)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Restart();
    console().TypeLine("1");
    console().TypeLine("0.0329");
    console().Press(c.key);
    console().TypeLine("2");
    console().TypeLine("0.0329");
    console().Type("q");
    EXPECT_EQ(Run(MeasureWavelength), std::nullopt);
    EXPECT_EQ(Screen(), Lines({kFormula, kOrderPrompt, "1", kDistancePrompt, "0.0329",
                               ResultLine("5.451"), kExitQuestion, kFormula, kOrderPrompt, "2",
                               kDistancePrompt, "0.0329", ResultLine("2.725"), kExitQuestion}));
    EXPECT_EQ(console().keys_left(), 0U);
  }
}

TEST_F(WavelengthCalculator, ARefusalLeadsToAFreshPassAfterAnEarlierResult) {
  console().TypeLine("1");
  console().TypeLine("0.0329");
  console().Type("Q");
  console().TypeLine("x");
  console().TypeLine("0.0329");
  console().TypeLine("3");
  console().TypeLine("0.0329");
  console().Type("q");
  EXPECT_EQ(Run(MeasureWavelength), std::nullopt);
  EXPECT_EQ(Screen(), Lines({kFormula, kOrderPrompt, "1", kDistancePrompt, "0.0329",
                             ResultLine("5.451"), kExitQuestion, kFormula, kOrderPrompt, "x",
                             kDistancePrompt, "0.0329", kCalculatorRefusal, kFormula,
                             kOrderPrompt, "3", kDistancePrompt, "0.0329", ResultLine("1.817"),
                             kExitQuestion}));
  EXPECT_EQ(CursorRow(), 20);
}

// The screen is never cleared: passes scroll up and the last result stays at the bottom.
TEST_F(WavelengthCalculator, PassesScrollTheScreen) {
  for (int pass = 0; pass < 4; ++pass) {
    console().TypeLine("1");
    console().TypeLine("0.0658");
    console().Type("Q");
  }
  console().TypeLine("1");
  console().TypeLine("0.001");
  console().Type("q");
  EXPECT_EQ(Run(MeasureWavelength), std::nullopt);
  const TextScreen& screen = console().screen();
  EXPECT_EQ(screen.RowUtf8(22), ResultLine("0.167"));
  EXPECT_EQ(screen.RowUtf8(23), kExitQuestion);
  EXPECT_EQ(screen.RowUtf8(24), "");
  EXPECT_EQ(screen.RowUtf8(15), ResultLine("10.712"));
  EXPECT_EQ(CursorRow(), 24);
  EXPECT_EQ(CursorColumn(), 0);
}

}  // namespace
}  // namespace grating::testing
