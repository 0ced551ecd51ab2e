// SPDX-License-Identifier: MIT
#include "platform/graphics/driver_file.h"

#include <cstdint>
#include <vector>

#include "platform/text/digits.h"

namespace grating {
namespace {

// Compared as a whole line, so a file with another number after the name is refused.
constexpr std::string_view kFormatLine = "grating-graphics-driver 1";
constexpr std::size_t kLongestProfileName = 32;

// The lines of the text, each of which must end with a line feed.
std::optional<std::vector<std::string_view>> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Text left over without a line feed refuses the whole file, while empty text gives an empty
    // list, which the line count then turns away.
    if (end == std::string_view::npos) return std::nullopt;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The words of a line separated by single blanks; empty words make the line invalid.
std::optional<std::vector<std::string_view>> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  while (true) {
    const std::size_t end = line.find(' ');
    // For the last word `end` is npos and substr takes the rest of the line. A leading, doubled or
    // trailing blank gives an empty word here.
    const std::string_view word = line.substr(0, end);
    if (word.empty()) return std::nullopt;
    words.push_back(word);
    if (end == std::string_view::npos) return words;
    line.remove_prefix(end + 1);
  }
}

// A decimal number without sign or leading zeros, at most four digits.
std::optional<int> DecimalNumber(std::string_view word) {
  // Four digits keep the value at 9999 or less, so the sum below cannot overflow. "0" passes but
  // "07" does not, which leaves each number a single spelling.
  if (word.empty() || word.size() > 4 || (word.size() > 1 && word[0] == '0')) return std::nullopt;
  int value = 0;
  for (char c : word) {
    if (!IsDecimalDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Exactly six hexadecimal digits, two for each channel in the order red, green, blue: "102030"
// gives 16, 32, 48.
std::optional<Rgb> Colour(std::string_view word) {
  if (word.size() != 6) return std::nullopt;
  std::uint8_t channels[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const auto high = HexadecimalDigit(word[2 * i]);
    const auto low = HexadecimalDigit(word[2 * i + 1]);
    if (!high || !low) return std::nullopt;
    channels[i] = static_cast<std::uint8_t>(*high * 16 + *low);
  }
  return Rgb{channels[0], channels[1], channels[2]};
}

// An empty word would pass, but SplitWords never hands one over.
bool IsProfileName(std::string_view word) {
  if (word.size() > kLongestProfileName) return false;
  for (char c : word) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !IsDecimalDigit(c) && c != '-' && c != '_') return false;
  }
  return true;
}

// The value of a line "<key> <number>" that must hold `expected`.
bool IsSetting(std::string_view line, std::string_view key, int expected) {
  const auto words = SplitWords(line);
  if (!words || words->size() != 2 || (*words)[0] != key) return false;
  const auto value = DecimalNumber((*words)[1]);
  return value && *value == expected;
}

}  // namespace

// Accepts the text only as a whole: the lines must come in one fixed order, with `at` stepping
// through them, and the first mismatch gives nullopt, so a caller never sees a half-filled
// profile.
std::optional<DriverProfile> ParseDriverFile(std::string_view text) {
  // Tested before splitting, so that an oversized text costs no work or memory for its lines.
  if (text.size() > kLargestDriverFile) return std::nullopt;
  const auto lines = SplitLines(text);
  // The format line, four settings, the palette and the end line.
  constexpr std::size_t kLineCount = 1 + 4 + kColourCount + 1;
  // The exact count, 1 + 4 + 16 + 1 = 22, keeps every (*lines)[at++] below in range and also
  // refuses surplus lines.
  if (!lines || lines->size() != kLineCount) return std::nullopt;

  DriverProfile profile;
  std::size_t at = 0;
  if ((*lines)[at++] != kFormatLine) return std::nullopt;

  const auto profile_words = SplitWords((*lines)[at++]);
  if (!profile_words || profile_words->size() != 2 || (*profile_words)[0] != "profile" ||
      !IsProfileName((*profile_words)[1])) {
    return std::nullopt;
  }
  profile.name = std::string((*profile_words)[1]);

  if (!IsSetting((*lines)[at++], "width", kScreenWidth)) return std::nullopt;
  if (!IsSetting((*lines)[at++], "height", kScreenHeight)) return std::nullopt;
  if (!IsSetting((*lines)[at++], "colours", kColourCount)) return std::nullopt;
  // IsSetting has already required exactly these values, so the constants can be stored without
  // keeping the parsed numbers.
  profile.width = kScreenWidth;
  profile.height = kScreenHeight;
  profile.colours = kColourCount;

  for (int index = 0; index < kColourCount; ++index) {
    const auto words = SplitWords((*lines)[at++]);
    if (!words || words->size() != 3 || (*words)[0] != "palette") return std::nullopt;
    const auto number = DecimalNumber((*words)[1]);
    const auto colour = Colour((*words)[2]);
    // The number must equal the line's place in the palette, so the entries run from 0 to 15
    // without gaps or repeats and every slot is filled.
    if (!number || *number != index || !colour) return std::nullopt;
    profile.palette[static_cast<std::size_t>(index)] = *colour;
  }

  // Here `at` is 21, the last of the 22 lines.
  if ((*lines)[at++] != "end") return std::nullopt;
  return profile;
}

}  // namespace grating
