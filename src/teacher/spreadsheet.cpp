// SPDX-License-Identifier: MIT
#include "teacher/spreadsheet.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstddef>

#include "platform/text/cp866.h"

namespace grating {
namespace {

// Prepares cells, tab names and column widths for a workbook. CellOfText decides between number
// and text by the strict pattern of DecimalPlaces and only then converts, so the places shown come
// from the text and not from the value. SheetNames and ColumnWidths measure in characters rather
// than bytes, because names and cells are UTF-8.
constexpr std::size_t kLongestSheetName = 31;

bool Digit(char c) { return c >= '0' && c <= '9'; }

// The places of a decimal number text: -? digits (. digits)? ([eE] [+-]? digits)?; nothing for
// any other text.
std::optional<int> DecimalPlaces(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && text[at] == '-') ++at;
  const std::size_t whole = at;
  while (at < text.size() && Digit(text[at])) ++at;
  // At least one digit must come before the point, so ".5" and "+5" stay texts; "5." fails the
  // same check on its fraction.
  if (at == whole) return std::nullopt;
  int places = 0;
  if (at < text.size() && text[at] == '.') {
    const std::size_t fraction = ++at;
    while (at < text.size() && Digit(text[at])) ++at;
    if (at == fraction) return std::nullopt;
    places = static_cast<int>(at - fraction);
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t exponent = at;
    while (at < text.size() && Digit(text[at])) ++at;
    if (at == exponent) return std::nullopt;
    places = -1;  // the spreadsheet's own way
  }
  if (at != text.size()) return std::nullopt;
  return places;
}

// The UTF-8 text cut to at most `most` characters.
std::string CutToCharacters(const std::string& text, std::size_t most) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls just
    // before a character's first byte: "абв" cut to 2 characters keeps 4 bytes.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters++ == most) return text.substr(0, i);
  }
  return text;
}

std::size_t Characters(const std::string& text) { return Utf8ToCodePoints(text).size(); }

std::string AsciiLower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

Cell CellOfText(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string();
  const std::string_view number = text.substr(first, text.find_last_not_of(' ') - first + 1);
  const std::optional<int> places = DecimalPlaces(number);
  double value = 0;
  if (!places) return std::string(text);
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // A text can fit the pattern and still not fit a double: "1e999" is out of range and stays a
  // text, with its blanks.
  if (error != std::errc() || end != number.data() + number.size()) return std::string(text);
  return NumberCell{value, *places};
}

std::vector<std::string> SheetNames(const Workbook& workbook) {
  std::vector<std::string> names;
  std::vector<std::string> taken;  // lower case
  for (const Sheet& sheet : workbook) {
    std::string name = sheet.name.empty() ? std::string("Лист") : sheet.name;
    for (char& c : name) {
      if (std::string_view("[]:*?/\\").find(c) != std::string_view::npos) c = '_';
    }
    name = CutToCharacters(name, kLongestSheetName);
    const std::string base = name;
    // Each try starts again from base, so suffixes do not pile up, and is itself checked against
    // the taken names: "A", "A (2)", "A" gives the third sheet "A (3)". For a base of 31
    // characters, " (2)" leaves room for 27 of them.
    for (int n = 2; std::find(taken.begin(), taken.end(), AsciiLower(name)) != taken.end(); ++n) {
      const std::string suffix = " (" + std::to_string(n) + ")";
      name = CutToCharacters(base, kLongestSheetName - suffix.size()) + suffix;
    }
    taken.push_back(AsciiLower(name));
    names.push_back(name);
  }
  return names;
}

std::vector<std::size_t> ColumnWidths(const Sheet& sheet) {
  std::vector<std::size_t> widths;
  for (const SheetRow& row : sheet.rows) {
    // Rows may differ in length; the list grows to the longest and keeps the widths found so far.
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (std::size_t c = 0; c < row.size(); ++c) {
      std::size_t width = 0;
      if (const auto* text = std::get_if<std::string>(&row[c])) {
        width = Characters(*text);
      } else {
        const NumberCell& number = std::get<NumberCell>(row[c]);
        // The 4 extra characters leave room for the point and the whole part: 3 places give 7,
        // where "0.287" needs 5. Without fixed places the length is not known here, so 12 is
        // taken.
        width = number.decimals < 0 ? 12 : static_cast<std::size_t>(number.decimals) + 4;
      }
      widths[c] = std::max(widths[c], width);
    }
  }
  return widths;
}

}  // namespace grating
