// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "dialog_test_support.h"
#include "dialogs/dialogs.h"
#include "platform/console/key.h"
#include "support/expected_texts.h"

namespace grating::testing {
namespace {

const std::string kRefusal{expected::kFocalLengthRefusal};

constexpr Real6 kNearest0_25 = Bytes(0x7F, 0x00, 0x00, 0x00, 0x00, 0x00);
constexpr Real6 kNearest0_35 = Bytes(0x7F, 0x33, 0x33, 0x33, 0x33, 0x33);  // 0.34999999999990905

using FocalLengthEntry = DialogTest;

TEST_F(FocalLengthEntry, AcceptsEntriesWhoseStoredValueIsInRange) {
  struct Case {
    const char* entry;
    Real6 stored;
  };
  constexpr Case kCases[] = {
      {"0.3", kNearest0_3},
      {"0.25", kNearest0_25},
      {"0.35", kNearest0_35},
      {"0.3500000000001", kNearest0_35},  // stored as 0.35 is
      {"0.2499999999999", kNearest0_25},  // stored as 0.25 is
      {"3e-1", kNearest0_3},
      {"2.5E-1", kNearest0_25},
      {"0.30", kNearest0_3},
      {"00.35", kNearest0_35},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.entry);
    Restart();
    console().TypeLine(c.entry);
    EXPECT_EQ(Run(EnterFocalLength), std::nullopt);
    EXPECT_EQ(FocalLength, c.stored);
    EXPECT_EQ(Screen(), Lines({kFocalLengthPrompt, c.entry}));
    EXPECT_EQ(CursorRow(), 2);
    EXPECT_EQ(CursorColumn(), 0);
  }
}

// The refusal stands below the entry and the dialogue waits for a key: the scripted keys run out
// there, so "^C" lands at the start of the line below the refusal.
TEST_F(FocalLengthEntry, RefusesWithItsMessageAndWaitsForAKey) {
  struct Case {
    const char* entry;
  };
  constexpr Case kCases[] = {
      // out of range
      {"0.24"}, {"0.36"}, {"0"}, {"1"}, {"30"},
      {"0.3500000000002"},  // stored above 0.35
      {"0.2499999999998"},  // stored below 0.25
      {"1e-50"},            // stored as 0
      {"2e38"},             // too large for a Real6
      {"1e4932"},
      // first character not a digit
      {""}, {" 0.3"}, {".3"}, {"+0.3"}, {"-0.3"},
      // not a number as a whole: converts to 0
      {"0,3"}, {"0.3 "}, {"0.3m"}, {"0.3.1"}, {"3e"},
      {"1e4999"},  // exponent beyond the conversion's range
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.entry);
    Restart();
    console().TypeLine(c.entry);
    EXPECT_EQ(Run(EnterFocalLength), 255);
    EXPECT_EQ(Screen(), Lines({kFocalLengthPrompt, Shown(c.entry), kRefusal, "^C"}));
  }
}

// A first-character refusal and a number too large to hold store nothing; a failed conversion
// stores 0; a number out of range is stored before it is refused.
TEST_F(FocalLengthEntry, StoresOnlyWhatARealCanHold) {
  struct Case {
    const char* entry;
    Real6 left;
  };
  constexpr Case kCases[] = {
      {" 0.3", kNearest0_25},
      {"-0.3", kNearest0_25},
      {"2e38", kNearest0_25},
      {"1e4932", kNearest0_25},
      {"0.3m", Real6{}},
      {"0.2499999999998", Bytes(0x7E, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.entry);
    Restart();
    FocalLength = kNearest0_25;
    console().TypeLine(c.entry);
    EXPECT_EQ(Run(EnterFocalLength), 255);
    EXPECT_EQ(FocalLength, c.left);
  }
}

TEST_F(FocalLengthEntry, AnyKeyAfterARefusalBringsBackTheClearedPrompt) {
  struct Case {
    const char* name;
    Key key;
  };
  constexpr Case kCases[] = {
      {"letter", CharacterKey('x')},
      {"q", CharacterKey('q')},
      {"Enter", CharacterKey('\r')},
      {"Esc", CharacterKey(0x1B)},
      {"digit", CharacterKey('7')},
      {"F1", ExtendedKey(scan_code::kF1)},
      {"Up", ExtendedKey(scan_code::kUp)},
      {"Delete", ExtendedKey(scan_code::kDelete)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Restart();
    console().TypeLine("0.24");
    console().Press(c.key);
    console().TypeLine("0.3");
    EXPECT_EQ(Run(EnterFocalLength), std::nullopt);
    EXPECT_EQ(FocalLength, kNearest0_3);
    EXPECT_EQ(Screen(), Lines({kFocalLengthPrompt, "0.3"}));
    EXPECT_EQ(CursorRow(), 2);
    EXPECT_EQ(CursorColumn(), 0);
  }
}

TEST_F(FocalLengthEntry, AsksAgainAfterEveryRefusal) {
  for (const char* entry : {"", "0.24", "x", "0.36", "2e38", "0.3 "}) {
    console().TypeLine(entry);
    console().Type(" ");
  }
  console().TypeLine("0.35");
  EXPECT_EQ(Run(EnterFocalLength), std::nullopt);
  EXPECT_EQ(FocalLength, kNearest0_35);
  EXPECT_EQ(Screen(), Lines({kFocalLengthPrompt, "0.35"}));
  EXPECT_EQ(console().keys_left(), 0U);
}

}  // namespace
}  // namespace grating::testing
