// SPDX-License-Identifier: MIT
#include "rules/entry_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "optics/apparatus.h"
#include "optics/real6.h"
#include "support/program_state.h"

namespace grating {
namespace {

// The Real6 values the focal length entry stores for 0.25, 0.3 and 0.35.
constexpr Real6 kStored025{{0x7F, 0x00, 0x00, 0x00, 0x00, 0x00}};
constexpr Real6 kStored030{{0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19}};
constexpr Real6 kStored035{{0x7F, 0x33, 0x33, 0x33, 0x33, 0x33}};

TEST(EntryRules, AnEntryBeginsWithADigitOrIsRefused) {
  struct Case {
    const char* entry;
    bool digit;
  };
  constexpr Case kCases[] = {
      {"0", true}, {"9x", true}, {"", false}, {" 1", false}, {"-1", false}, {".3", false},
      {"+1", false}, {"$1", false}, {"a", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(BeginsWithDigit(c.entry), c.digit);
  }
}

// The number is tested at the conversion's full 32 bits: 65537 names no filter, though its low
// 16 bits are 1.
TEST(EntryRules, TheFilterMenuTakesTheNumbersOneToSix) {
  struct Case {
    const char* entry;
    std::optional<std::uint16_t> filter;
  };
  const Case kCases[] = {
      {"1", 1},           {"6", 6},           {"04", 4},          {"0000006", 6},
      {"$4", std::nullopt},                   // hexadecimal, but not a digit first
      {"0", std::nullopt}, {"7", std::nullopt}, {"65537", std::nullopt},
      {"4294967297", std::nullopt},           // beyond 32 bits: the conversion fails
      {"1x", std::nullopt}, {"4 ", std::nullopt}, {"", std::nullopt}, {" 4", std::nullopt},
      {"-4", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(ChosenFilter(c.entry), c.filter);
  }
  for (std::int32_t number = -1; number <= 8; ++number) {
    EXPECT_EQ(IsFilterNumber(number), number >= 1 && number <= 6) << number;
  }
}

TEST(EntryRules, TheFocalLengthIsStoredAsARealAndAcceptedFromAQuarterToThirtyFiveHundredths) {
  enum class Outcome { kNoValue, kRefused, kAccepted };
  struct Case {
    const char* entry;
    Outcome outcome;
    std::optional<Real6> stored;  // where the case pins it down
  };
  const Case kCases[] = {
      {"0.3", Outcome::kAccepted, kStored030},
      {"0.25", Outcome::kAccepted, kStored025},
      {"0.35", Outcome::kAccepted, kStored035},
      {"3e-1", Outcome::kAccepted, kStored030},
      {"0.3500000000001", Outcome::kAccepted, kStored035},  // stored as 0.35 is
      {"0.2499999999999", Outcome::kAccepted, kStored025},  // stored as 0.25 is
      {"0.3500000000002", Outcome::kRefused, std::nullopt},  // stored above 0.35
      {"0.24", Outcome::kRefused, std::nullopt},
      {"0.3 ", Outcome::kRefused, Real6{}},  // not a number as a whole: 0
      {"0,3", Outcome::kRefused, Real6{}},
      {".3", Outcome::kNoValue, std::nullopt},  // no digit first
      {"", Outcome::kNoValue, std::nullopt},
      {"2e38", Outcome::kNoValue, std::nullopt},  // too large for a Real6
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.entry);
    const std::optional<FocalLengthValue> value = ConvertFocalLength(c.entry);
    ASSERT_EQ(value.has_value(), c.outcome != Outcome::kNoValue);
    if (!value) continue;
    EXPECT_EQ(value->accepted, c.outcome == Outcome::kAccepted);
    if (c.stored) {
      EXPECT_EQ(value->stored, *c.stored);
    }
  }
}

class CalculatorRules : public testing::Test {
 protected:
  void SetUp() override { FocalLength = kStored030; }
  void TearDown() override { ResetProgramState(); }
};

// The calculator's number for its two entries at the focal length 0.3, or nothing for entries it
// refuses.
TEST_F(CalculatorRules, TheWavelengthIsPrintedToThreeDecimals) {
  struct Case {
    const char* order;
    const char* distance;
    std::optional<std::string> number;
  };
  const Case kCases[] = {
      {"1", "0.0329", "5.451"},
      {"3", "0.0329", "1.817"},
      {"1", "0.0349", "5.778"},
      {"1", "0.0658", "10.712"},
      {"65535", "1000", "0.001"},  // the largest order
      {"01", "3.29E-2", "5.451"},
      {"1", "0.0329x", std::nullopt},  // an entry that does not convert whole is refused
      {"1", "0,0329", std::nullopt},
      {"1", "0.0329 ", std::nullopt},
      {"1x", "0.0329", std::nullopt},
      {"0", "0.0329", std::nullopt},
      {"65536", "0.0329", std::nullopt},
      {"-1", "0.0329", std::nullopt},
      {"1", ".0329", std::nullopt},
      {"1", "2e38", std::nullopt},  // too large for a Real6
      {"", "0.0329", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.order) + " / " + c.distance);
    const std::optional<Extended> wavelength = CalculatorWavelength(c.order, c.distance);
    ASSERT_EQ(wavelength.has_value(), c.number.has_value());
    if (wavelength) {
      EXPECT_EQ(CalculatorNumber(*wavelength), *c.number);
    }
  }
}

}  // namespace
}  // namespace grating
