// SPDX-License-Identifier: MIT
#include "teacher/roster.h"

#include <algorithm>
#include <numeric>

#include "platform/text/cp866.h"

namespace grating {
namespace {

// Turns a roster's text into names and a seed's text into a number, deals each name a focal length
// from the two, and renders the result as a table, CSV or a workbook. RosterNames comes first:
// AssignFocalLengths relies on its refusal of duplicates and of more than kMostStudents names and
// checks neither itself. Nothing is kept between calls, as the shuffle's state is local and starts
// from the seed. Values are whole millimetres until the end, when they become text such as
// "0.287".
constexpr int kShortestMillimetres = 250;
constexpr int kLongestMillimetres = 350;

// What can be wrong with a name.
enum class NameFault { kNone, kNotUtf8, kControlCharacter };

// Feeds the name to the decoder byte by byte and stops at the first fault. A tab inside a name
// counts as a control character, since blanks are stripped only from its ends.
NameFault FaultOf(std::string_view name) {
  Utf8Decoder decoder;
  for (const char byte : name) {
    switch (decoder.Take(static_cast<std::uint8_t>(byte))) {
      case Utf8Decoder::Result::kPending: break;
      case Utf8Decoder::Result::kCharacter: {
        const char32_t c = decoder.code_point();
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return NameFault::kControlCharacter;
        break;
      }
      case Utf8Decoder::Result::kMalformed:
      case Utf8Decoder::Result::kCut: return NameFault::kNotUtf8;
    }
  }
  // A name that ends in the middle of a character gives no malformed result in the loop; only the
  // pending state shows it.
  return decoder.Pending() ? NameFault::kNotUtf8 : NameFault::kNone;
}

std::string_view WithoutBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// SplitMix64: the same numbers from the same seed on every machine.
std::uint64_t NextNumber(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::size_t Characters(const std::string& text) { return Utf8ToCodePoints(text).size(); }

}  // namespace

std::variant<std::vector<std::string>, std::string> RosterNames(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string> names;
  std::size_t line_number = 0;
  while (!text.empty()) {
    // Counted before blank lines are skipped, so that the number in a message is the line's place
    // in the file.
    ++line_number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view name = WithoutBlanks(line);
    if (name.empty()) continue;
    const std::string where = "строка " + std::to_string(line_number) + " списка";
    switch (FaultOf(name)) {
      case NameFault::kNone: break;
      case NameFault::kNotUtf8: return where + " не в кодировке UTF-8";
      case NameFault::kControlCharacter: return where + ": в имени управляющий символ";
    }
    // Compared byte for byte after trimming, so names that differ only in case are two students.
    if (std::find(names.begin(), names.end(), name) != names.end()) {
      return where + ": «" + std::string(name) + "» уже есть в списке";
    }
    names.emplace_back(name);
  }
  if (names.empty()) return std::string("в списке нет ни одного имени");
  if (names.size() > kMostStudents) {
    return "в списке " + std::to_string(names.size()) + " имён, а различных фокусных расстояний " +
           "с тремя знаками от 0.25 до 0.35 только " + std::to_string(kMostStudents);
  }
  return names;
}

std::optional<std::uint64_t> SeedOf(std::string_view text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t seed = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, as unsigned overflow would wrap silently: after
    // 1844674407370955161 a digit 5 still fits and gives 2^64 - 1, while a digit 6 is refused.
    if (seed > (UINT64_MAX - digit) / 10) return std::nullopt;
    seed = seed * 10 + digit;
  }
  return seed;
}

std::vector<RosterEntry> AssignFocalLengths(const std::vector<std::string>& names,
                                            std::uint64_t seed) {
  const std::size_t count = names.size();
  // The values, evenly spread: with a step of at least a millimetre no two round to the same.
  std::vector<int> millimetres(count, (kShortestMillimetres + kLongestMillimetres) / 2);
  const int span = kLongestMillimetres - kShortestMillimetres;
  for (std::size_t k = 0; count > 1 && k < count; ++k) {
    const auto steps = static_cast<int>(count - 1);
    // Adding steps before dividing by 2 * steps rounds to the nearest millimetre in whole numbers.
    // Four names make 3 steps: k = 1 gives 250 + 203 / 6 = 283, k = 2 gives 317 and k = 3 gives
    // 350. A single name skips the loop, which would divide by zero, and keeps 300.
    millimetres[k] = kShortestMillimetres + (2 * static_cast<int>(k) * span + steps) / (2 * steps);
  }
  // Dealt out in a shuffled order (Fisher and Yates) over the names in byte order.
  std::uint64_t state = seed;
  for (std::size_t k = count; k > 1; --k) {
    std::swap(millimetres[k - 1], millimetres[NextNumber(state) % k]);
  }
  std::vector<std::size_t> sorted(count);
  std::iota(sorted.begin(), sorted.end(), 0);
  std::sort(sorted.begin(), sorted.end(),
            [&names](std::size_t a, std::size_t b) { return names[a] < names[b]; });
  std::vector<RosterEntry> entries(count);
  for (std::size_t k = 0; k < count; ++k) {
    // Value k goes to the k-th name in byte order but is stored at that name's place in the file.
    const std::size_t student = sorted[k];
    const std::string digits = std::to_string(millimetres[k]);
    // The values run from 250 to 350, so there are three digits each time and no zero to pad after
    // the point.
    entries[student] = {names[student], "0." + digits};
  }
  return entries;
}

std::string RosterTable(const std::vector<RosterEntry>& entries, std::uint64_t seed) {
  const std::string name_heading = "Студент";
  std::size_t width = Characters(name_heading);
  for (const RosterEntry& entry : entries) width = std::max(width, Characters(entry.name));
  const auto line = [width](const std::string& name, const std::string& value) {
    // Padding counts code points, since a Cyrillic letter takes two bytes in UTF-8. The width is
    // the largest of all names and the heading, so the subtraction cannot go below zero.
    return name + std::string(width - Characters(name) + 2, ' ') + value + "\n";
  };
  std::string text = "Фокусные расстояния линзы по студентам (--seed " + std::to_string(seed) +
                     ", студентов: " + std::to_string(entries.size()) + ")\n\n";
  text += line(name_heading, "Фокусное расстояние, м");
  for (const RosterEntry& entry : entries) text += line(entry.name, entry.focal_length);
  return text;
}

extern const std::string_view kRosterCsvHeader = "name,focal_m";

std::string RosterCsv(const std::vector<RosterEntry>& entries) {
  std::string text = std::string(kRosterCsvHeader) + "\n";
  for (const RosterEntry& entry : entries) {
    std::string name = entry.name;
    if (name.find_first_of(",\"") != std::string::npos) {
      std::string quoted = "\"";
      for (const char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
      }
      name = quoted + "\"";
    }
    text += name + "," + entry.focal_length + "\n";
  }
  return text;
}

Workbook RosterWorkbook(const std::vector<RosterEntry>& entries) {
  Sheet sheet{"Фокусные расстояния", {}};
  sheet.rows.push_back({std::string("Студент"), std::string("Фокусное расстояние, м")});
  for (const RosterEntry& entry : entries) {
    // CellOfText makes "0.287" a number with 3 places, where the plain string would be a text
    // cell.
    sheet.rows.push_back({entry.name, CellOfText(entry.focal_length)});
  }
  return {sheet};
}

}  // namespace grating
