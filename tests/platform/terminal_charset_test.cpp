// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_charset.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace grating {
namespace {

// The bytes of the sets below as iconv gives them: "ж" is D6 in KOI8-R, E6 in CP1251, A7 D8 in
// GB18030 and EUC-JP.
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

std::unique_ptr<TerminalCharset> Set(const char* codeset) {
  std::unique_ptr<TerminalCharset> charset = TerminalCharset::Named(codeset);
  EXPECT_NE(charset, nullptr) << "iconv does not know " << codeset;
  return charset;
}

// Out to the terminal, a character that the set lacks is one '?', whatever its length in UTF-8,
// and the characters beside it come out whole.
TEST(TerminalCharsetTest, ACharacterTheSetLacksIsOneQuestionMark) {
  struct Case {
    const char* codeset;
    const char* utf8;
    const char* expected;
  };
  constexpr Case kCases[] = {
      {"KOI8-R", "ж№ж", "\xD6?\xD6"},                 // U+2116, 3 bytes in UTF-8
      {"KOI8-R", "aéb", "a?b"},                        // 2 bytes
      {"KOI8-R", "a\xF0\x9F\x98\x80" "b", "a?b"},      // U+1F600, 4 bytes
      {"CP1251", "ж√≈ж", "\xE6??\xE6"},               // two missing in a row
      {"EUC-JP", "ж€ж", "\xA7\xD8?\xA7\xD8"},         // a multibyte set without the euro sign
      {"KOI8-R", "ж№", "\xD6?"},                       // missing at the very end
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.codeset << " " << c.utf8);
    const auto charset = Set(c.codeset);
    ASSERT_NE(charset, nullptr);
    EXPECT_EQ(charset->FromUtf8(c.utf8), c.expected);
  }
}

// In from the terminal, a byte that begins no character of the set is that byte alone: it
// becomes one U+FFFD (an unmapped key), and the character after it arrives as typed.
TEST(TerminalCharsetTest, AnUndecodableByteIsThatByteAlone) {
  struct Case {
    const char* codeset;
    std::string bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"CP1251", "\x98\xE6", std::string(kReplacement) + "ж"},  // 0x98 is no character of CP1251
      {"CP1251", "a\x98" "b", std::string("a") + kReplacement + "b"},
      {"CP1251", "\x98\x98\xE6", std::string(kReplacement) + kReplacement + "ж"},
      {"GB18030", "\xFF\xA7\xD8", std::string(kReplacement) + "ж"},
      // A lead byte whose next byte cannot follow it: the next byte counts on its own.
      {"GB18030", "\xA7 1", std::string(kReplacement) + " 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codeset << " " << testing::PrintToString(c.bytes));
    const auto charset = Set(c.codeset);
    ASSERT_NE(charset, nullptr);
    EXPECT_EQ(charset->ToUtf8(c.bytes), c.expected);
  }
}

// A character of a multibyte set split over reads, at any of its bytes, arrives whole with the
// read that ends it; what stood before it in the first read comes at once.
TEST(TerminalCharsetTest, AMultibyteCharacterSplitOverReadsArrivesWhole) {
  struct Case {
    const char* codeset;
    std::string bytes;  // one character
    const char* utf8;
  };
  const Case cases[] = {
      {"GB18030", "\xA7\xD8", "ж"},
      {"GB18030", "\x94\x39\xFC\x36", "\xF0\x9F\x98\x80"},  // U+1F600 in four bytes
      {"EUC-JP", "\xA7\xD8", "ж"},
      {"EUC-JP", "\x8F\xA2\xC2", "¡"},  // three bytes
  };
  for (const Case& c : cases) {
    for (std::size_t split = 1; split < c.bytes.size(); ++split) {
      SCOPED_TRACE(testing::Message() << c.codeset << " " << c.utf8 << ", split after byte "
                                      << split);
      const auto charset = Set(c.codeset);
      ASSERT_NE(charset, nullptr);
      EXPECT_EQ(charset->ToUtf8("a" + c.bytes.substr(0, split)), "a");
      EXPECT_EQ(charset->ToUtf8(c.bytes.substr(split) + "b"), std::string(c.utf8) + "b");
    }
    SCOPED_TRACE(testing::Message() << c.codeset << " " << c.utf8 << ", byte by byte");
    const auto charset = Set(c.codeset);
    ASSERT_NE(charset, nullptr);
    std::string arrived;
    for (const char byte : c.bytes) arrived += charset->ToUtf8(std::string(1, byte));
    EXPECT_EQ(arrived, c.utf8);
  }
}

}  // namespace
}  // namespace grating
