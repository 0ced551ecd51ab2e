// SPDX-License-Identifier: MIT
#include "teacher/marking.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <utility>

#include "optics/apparatus.h"
#include "optics/extended.h"
#include "platform/text/cp866.h"
#include "platform/text/number_text.h"
#include "rules/entry_text.h"
#include "teacher/answer_key.h"

namespace grating {
namespace {

// Judges students' calculator passes by running them again and placing their distances in the
// answer key's bands, then lays the outcome out as tables. MarkProtocol sets the shared
// FocalLength to the protocol's stored one, collects the key's bands under it, sends each pass
// through MarkPass and tallies the verdicts before putting FocalLength back. CheckRoster works
// apart from that and its answer reaches the tables through the protocol's roster field, which
// MarkProtocol leaves empty. ClassTable and PassTable build plain Table values, and TableText and
// TableCsv turn such a value into text without knowing what it holds.
constexpr int kStoredFocalLengthDecimals = 16;
constexpr Extended kHundredthsOfCentimetrePerMetre = ExtendedFromInteger(10'000);
// The largest value of std::uint16_t, so that the cast in OrderOf loses nothing.
constexpr std::int32_t kLargestOrder = 65535;

// A band of the key at one focal length: its filter, its order and its reading range.
struct Band {
  std::uint16_t filter;
  std::uint16_t order;
  ReadingRange range;
};

// The key is asked for at the moment of the call, so FocalLength has to be set before it. Key rows
// are merged only with the band just before them: the two lines of a pair become one band because
// they stand next to each other with the same filter and order.
std::vector<Band> Bands() {
  std::vector<Band> bands;
  for (const KeyRow& row : AnswerKey()) {
    // A row without readings has no range to hold a distance, and the dereference below relies on
    // its being skipped here.
    if (!row.readings) continue;
    // The two lines of a pair share their band.
    if (!bands.empty() && bands.back().filter == row.filter && bands.back().order == row.order) {
      continue;
    }
    bands.push_back({row.filter, row.order, *row.readings});
  }
  return bands;
}

// Takes off spaces only, not tabs. A text of nothing but spaces comes out empty: the first erase
// removes it whole, and the second then starts at npos + 1, which is 0.
std::string WithoutBlanks(std::string text) {
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The order as the calculator takes it, when it takes it.
std::optional<std::uint16_t> OrderOf(std::string_view entry) {
  if (!BeginsWithDigit(entry)) return std::nullopt;
  const std::int32_t order = TextToInteger(entry).value;
  // Orders 1 to 65535 pass; 0 and 65536 give no order, and a pass without one is placed in no
  // band.
  if (order < 1 || order > kLargestOrder) return std::nullopt;
  return static_cast<std::uint16_t>(order);
}

// The distance as the calculator stores it, in hundredths of a centimetre (exact).
std::optional<Extended> DistanceHundredths(std::string_view entry) {
  if (!BeginsWithDigit(entry)) return std::nullopt;
  // Narrowing to Real6 before the multiplication matters: the range is compared with the distance
  // as stored, not with the longer value read from the text. A value that does not narrow gives no
  // distance.
  const std::optional<Real6> distance = Narrow(TextToReal(entry).value);
  if (!distance) return std::nullopt;
  ExtendedFlags flags;
  // A metre is 10 000 hundredths of a centimetre, so 0.5 m becomes 5000. Fractions are kept:
  // 0.03125 m becomes 312.5 and is not rounded to a whole hundredth before the comparison.
  return Multiply(Widen(*distance), kHundredthsOfCentimetrePerMetre, flags);
}

// Both ends belong to the range: with 325 to 350, the distances 325 and 350 are held and 312.5 is
// not.
bool Holds(const ReadingRange& range, Extended hundredths) {
  return GreaterOrEqual(hundredths, ExtendedFromInteger(range.from_hundredths_cm)) &&
         LessOrEqual(hundredths, ExtendedFromInteger(range.to_hundredths_cm));
}

// The verdict is settled in steps, and their order counts: first whether the result follows from
// the entries, then whether there is a result at all, and only then where the distance lies. The
// two early returns leave filter and band_order at 0 and the range empty, which PassTable shows as
// blank cells.
MarkedPass MarkPass(const CalculatorPass& pass, int number, const std::vector<Band>& bands,
                    const std::vector<std::uint16_t>& viewed) {
  MarkedPass marked;
  marked.number = number;
  marked.order_entry = Cp866ToUtf8(pass.order_entry);
  marked.distance_entry = Cp866ToUtf8(pass.distance_entry);
  if (pass.result) marked.result = WithoutBlanks(*pass.result);
  // The calculator gets the entries in their CP866 bytes; the UTF-8 copies above are for display.
  const std::optional<Extended> y = CalculatorWavelength(pass.order_entry, pass.distance_entry);
  if (y) marked.recomputed = WithoutBlanks(CalculatorNumber(*y));
  // The comparison is of texts, hence the blanks taken off both sides. Two absent values are
  // equal, but an absent one never equals a present one, so a result where the calculator refuses
  // counts as changed, and so does a refusal where it gives a number.
  if (marked.result != marked.recomputed) {
    marked.verdict = PassVerdict::kChanged;
    return marked;
  }
  // Past the comparison, a missing result means that the recomputation gave none either.
  if (!marked.result) {
    marked.verdict = PassVerdict::kRefused;
    return marked;
  }
  const std::optional<std::uint16_t> order = OrderOf(pass.order_entry);
  const std::optional<Extended> distance = DistanceHundredths(pass.distance_entry);
  const Band* chosen = nullptr;
  const Band* other_order = nullptr;
  // The loop runs through all bands rather than stopping at the first match, since a later band
  // may belong to a filter the student viewed.
  for (const Band& band : bands) {
    if (!order || !distance || !Holds(band.range, *distance)) continue;
    if (band.order != *order) {
      // The first band of another order is kept, and it is used only when no band of the typed
      // order holds the distance.
      if (other_order == nullptr) other_order = &band;
      continue;
    }
    // Of two filters whose bands both hold it, one the student looked at.
    const bool looked_at =
        std::find(viewed.begin(), viewed.end(), band.filter) != viewed.end();
    // The first fitting band is taken, and a later one replaces it only if its filter was viewed
    // and the chosen one's was not. With filters 3 and 4 both fitting, viewed {4} gives 4, while
    // viewed {3, 4} or an empty list gives 3.
    if (chosen == nullptr ||
        (looked_at && std::find(viewed.begin(), viewed.end(), chosen->filter) == viewed.end())) {
      chosen = &band;
    }
  }
  // For order 2 typed with a distance of 340, held only by an order 1 band of 325 to 350, the
  // verdict is the wrong order, and the pass reports band order 1 with that band's range.
  const Band* band = chosen != nullptr ? chosen : other_order;
  marked.verdict = chosen != nullptr       ? PassVerdict::kAccepted
                   : other_order != nullptr ? PassVerdict::kWrongOrder
                                            : PassVerdict::kOutsideRanges;
  if (band != nullptr) {
    marked.filter = band->filter;
    marked.band_order = band->order;
    marked.range_cm = band->range.from_cm + " - " + band->range.to_cm;
  }
  return marked;
}

TableCell Text(std::string text) { return {std::move(text), std::nullopt}; }

// A number's cell from its decimal text; a text that is no number stays text.
TableCell Number(std::string text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // The whole text has to be consumed: "5.46" becomes a number, while "5.46 m" stops at the blank
  // and stays text, as does an empty string.
  if (text.empty() || error != std::errc() || stop != end) return Text(std::move(text));
  return {std::move(text), value};
}

TableCell Count(int value) { return {std::to_string(value), static_cast<double>(value)}; }

// Filter 0 stands for a pass placed in no band and gives an empty cell.
std::string FilterCell(std::uint16_t filter) {
  return filter == 0 ? std::string() : std::to_string(filter) + " " + FilterName(filter);
}

// Characters, not bytes, of a UTF-8 text.
std::size_t Width(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so "да", four bytes
    // long, has width 2.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string CsvField(const std::string& text) {
  // A field without special characters goes out unquoted. Otherwise it is wrapped in quotes and
  // its inner quotes are doubled, so a"b is written as "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

std::string VerdictWords(PassVerdict verdict) {
  switch (verdict) {
    case PassVerdict::kAccepted: return "принят";
    case PassVerdict::kWrongOrder: return "порядок неверен";
    case PassVerdict::kOutsideRanges: return "вне диапазонов";
    case PassVerdict::kChanged: return "изменён";
    case PassVerdict::kRefused: return "отказ";
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

std::string RosterVerdictWords(RosterVerdict verdict) {
  switch (verdict) {
    case RosterVerdict::kOwn: return "да";
    case RosterVerdict::kOther: return "нет";
    case RosterVerdict::kNotListed: return "не из списка";
  }
  return "";
}

RosterCheck CheckRoster(const SessionProtocol& protocol, const std::vector<RosterEntry>& roster) {
  std::string_view name = protocol.student;
  const std::size_t first = name.find_first_not_of(" \t");
  // A name of blanks alone has no first character to start from and becomes empty, which the check
  // below turns into "not listed" before the roster is searched.
  name = first == std::string_view::npos
             ? std::string_view()
             : name.substr(first, name.find_last_not_of(" \t") - first + 1);
  RosterCheck check;
  if (name.empty()) return check;
  // When the roster has the same name twice, the first entry decides.
  const auto entry = std::find_if(roster.begin(), roster.end(),
                                  [name](const RosterEntry& e) { return e.name == name; });
  if (entry == roster.end()) return check;
  // Set before the verdict, so the roster's value is shown also for a student who used another
  // one.
  check.focal_length = entry->focal_length;
  // The six bytes that the exercise keeps for the roster's text, as it would keep them had the
  // student typed it.
  const std::optional<FocalLengthValue> assigned = ConvertFocalLength(entry->focal_length);
  // Stored values are compared, not spellings, so two texts that convert to the same bytes count
  // as the same focal length. A protocol without a stored value gets kOther.
  check.verdict = assigned && protocol.focal_length_stored &&
                          assigned->stored == *protocol.focal_length_stored
                      ? RosterVerdict::kOwn
                      : RosterVerdict::kOther;
  return check;
}

MarkedProtocol MarkProtocol(const SessionProtocol& protocol, std::string file) {
  MarkedProtocol marked;
  marked.file = std::move(file);
  marked.protocol = protocol;
  // With either value missing there is nothing to compare, and focal_length_follows keeps its
  // default of false.
  if (protocol.focal_length_entry && protocol.focal_length_stored) {
    const std::optional<FocalLengthValue> value = ConvertFocalLength(*protocol.focal_length_entry);
    marked.focal_length_follows =
        value && value->accepted && value->stored == *protocol.focal_length_stored;
  }
  // FocalLength is shared with the rest of the program. A return added between here and the line
  // that restores it would leave the protocol's value in force for the caller.
  const Real6 focal_length_before = FocalLength;
  std::vector<Band> bands;
  if (protocol.focal_length_stored) {
    // Has to come before both Bands and the passes, as the key and the recomputation go by it.
    FocalLength = *protocol.focal_length_stored;
    bands = Bands();
  }
  // A set, so that repeated passes for one filter count once: accepted passes for filters 2, 2 and
  // 5 make three accepted rows but two filters.
  std::set<std::uint16_t> filters;
  for (std::size_t k = 0; k < protocol.passes.size(); ++k) {
    MarkedPass pass = MarkPass(protocol.passes[k], static_cast<int>(k + 1), bands, protocol.filters);
    // Without a stored focal length nothing can be recomputed or placed.
    if (!protocol.focal_length_stored && pass.verdict != PassVerdict::kRefused) {
      pass.verdict = PassVerdict::kChanged;
    }
    // Counts changed rows too, as long as the protocol gives a result, so rows given may exceed
    // rows accepted.
    if (pass.result) ++marked.rows_given;
    if (pass.verdict == PassVerdict::kAccepted) {
      ++marked.rows_accepted;
      filters.insert(pass.filter);
    }
    if (pass.verdict == PassVerdict::kRefused) ++marked.refusals;
    if (pass.verdict == PassVerdict::kChanged) ++marked.changed;
    // The pass is moved from here, so the tallies above must be taken first.
    marked.passes.push_back(std::move(pass));
  }
  marked.filters_within_range = static_cast<int>(filters.size());
  FocalLength = focal_length_before;
  return marked;
}

Table ClassTable(const std::vector<MarkedProtocol>& marked) {
  Table table;
  table.columns = {{"№", "protocol"},
                   {"Файл", "file"},
                   {"Студент", "student"},
                   {"Учётная запись", "login"},
                   {"Фокус, м", "focal_m"},
                   {"Хранится, м", "focal_stored_m"},
                   {"Фокус верен", "focal_follows"},
                   {"Принято", "rows_accepted"},
                   {"Строк", "rows_given"},
                   {"Светофильтров из 6", "filters_within_range"},
                   {"Отказов", "refusals"},
                   {"Изменено", "changed"},
                   {"Конец", "ended"}};
  // One checked protocol is enough to give the whole table the two roster columns.
  const bool with_roster = std::any_of(marked.begin(), marked.end(),
                                       [](const MarkedProtocol& one) { return one.roster.has_value(); });
  if (with_roster) {
    table.columns.push_back({"По списку, м", "roster_focal_m"});
    table.columns.push_back({"Свой фокус", "roster_own"});
  }
  for (std::size_t k = 0; k < marked.size(); ++k) {
    const MarkedProtocol& one = marked[k];
    const SessionProtocol& protocol = one.protocol;
    // The cells follow the order of the column list above; a column added there needs its cell at
    // the same place here.
    table.rows.push_back(
        {Count(static_cast<int>(k + 1)), Text(one.file), Text(protocol.student), Text(protocol.login),
         Text(protocol.focal_length_entry ? Cp866ToUtf8(*protocol.focal_length_entry) : ""),
         protocol.focal_length_stored
             ? Number(RealToText(Widen(*protocol.focal_length_stored), 0, kStoredFocalLengthDecimals))
             : Text(""),
         Text(one.focal_length_follows ? "да" : "нет"), Count(one.rows_accepted),
         Count(one.rows_given), Count(one.filters_within_range), Count(one.refusals),
         Count(one.changed),
         Text(protocol.end ? std::string(SessionEndWords(*protocol.end)) : "не записан")});
    if (with_roster) {
      // A protocol without a check of its own gets the default one, an empty value and "не из
      // списка", so that its row stays as long as the others.
      const RosterCheck check = one.roster.value_or(RosterCheck{});
      table.rows.back().push_back(Number(check.focal_length));
      table.rows.back().push_back(Text(RosterVerdictWords(check.verdict)));
    }
  }
  return table;
}

// The first column is the protocol's place in the vector, counted from 1 as in ClassTable. The
// numbers of the two tables agree only when both are built from the same vector in the same order.
Table PassTable(const std::vector<MarkedProtocol>& marked) {
  Table table;
  table.columns = {{"№", "protocol"},
                   {"Студент", "student"},
                   {"Расчёт", "pass"},
                   {"Порядок", "order"},
                   {"Расстояние, м", "distance_m"},
                   {"Результат, 1E-7 м", "result_1e-7m"},
                   {"Пересчёт, 1E-7 м", "recomputed_1e-7m"},
                   {"Итог", "verdict"},
                   {"Светофильтр", "filter"},
                   {"Порядок полосы", "band_order"},
                   {"Отсчёты, см", "readings_cm"}};
  for (std::size_t k = 0; k < marked.size(); ++k) {
    const MarkedProtocol& one = marked[k];
    for (const MarkedPass& pass : one.passes) {
      // A refusal is written out as a word in both the result and the recomputed column, so a
      // changed row shows what the protocol claims beside what the entries give.
      table.rows.push_back(
          {Count(static_cast<int>(k + 1)), Text(one.protocol.student), Count(pass.number), Text(pass.order_entry),
           Text(pass.distance_entry), pass.result ? Number(*pass.result) : Text("отказ"),
           pass.recomputed ? Number(*pass.recomputed) : Text("отказ"),
           Text(VerdictWords(pass.verdict)), Text(FilterCell(pass.filter)),
           pass.band_order == 0 ? Text("") : Count(pass.band_order), Text(pass.range_cm)});
    }
  }
  return table;
}

// Works in two passes: the widest text of each column is found first, headings included, and then
// the lines are padded to it.
std::string TableText(const Table& table) {
  std::vector<std::size_t> widths;
  for (const TableColumn& column : table.columns) widths.push_back(Width(column.heading));
  for (const auto& row : table.rows) {
    for (std::size_t k = 0; k < row.size() && k < widths.size(); ++k) {
      widths[k] = std::max(widths[k], Width(row[k].text));
    }
  }
  const auto line_of = [&widths](const std::vector<std::pair<std::string, bool>>& cells) {
    std::string text;
    for (std::size_t k = 0; k < cells.size(); ++k) {
      if (k > 0) text += "  ";
      // The min keeps the unsigned subtraction from wrapping round.
      const std::string blanks(widths[k] - std::min(widths[k], Width(cells[k].first)), ' ');
      const bool last = k + 1 == cells.size();
      // Numbers get their blanks in front, so "7" under the seven-letter "Принято" follows six
      // blanks. Text gets them behind, except in the last column, where they would only trail at
      // the line's end.
      text += cells[k].second ? blanks + cells[k].first
                              : cells[k].first + (last ? std::string() : blanks);
    }
    return text + "\n";
  };
  std::vector<std::pair<std::string, bool>> headings;
  // Headings are marked as text and so stand to the left even above columns of numbers.
  for (const TableColumn& column : table.columns) headings.push_back({column.heading, false});
  std::string text = line_of(headings);
  for (const auto& row : table.rows) {
    std::vector<std::pair<std::string, bool>> cells;
    for (const TableCell& cell : row) cells.push_back({cell.text, cell.number.has_value()});
    text += line_of(cells);
  }
  return text;
}

std::string TableCsv(const Table& table) {
  std::string text;
  for (std::size_t k = 0; k < table.columns.size(); ++k) {
    // The names go out without CsvField, so a column's csv_name must not hold a comma, a quote or
    // a line end.
    text += (k > 0 ? "," : "") + table.columns[k].csv_name;
  }
  text += "\n";
  for (const auto& row : table.rows) {
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (k > 0) text += ',';
      // Writes the text as shown, not the number behind it, so the file has the same digits as the
      // terminal's table.
      text += CsvField(row[k].text);
    }
    text += "\n";
  }
  return text;
}

}  // namespace grating
