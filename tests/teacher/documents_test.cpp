// SPDX-License-Identifier: MIT
// The workbooks, the roster and the forms of grating-key: each file read back as a spreadsheet or
// a PDF reader reads it (the workbook's XML, pdftotext), against the CSV that the same run prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "optics/apparatus.h"
#include "rules/entry_text.h"
#include "rules/session_protocol.h"
#include "support/program_state.h"
#include "teacher/arguments.h"
#include "teacher/roster.h"
#include "teacher/spreadsheet.h"
#include "teacher_test_support.h"

namespace grating::teacher_test {
namespace {

using test::TemporaryFolder;

// A cell of a sheet as the workbook's XML holds it.
struct XmlCell {
  // Set from the cell's t="s" attribute. The tests rely on it to tell a number stored as a number
  // from one stored as text.
  bool text = false;  // a shared string; otherwise a number
  std::string value;  // the string, or the number as written
};

// A sheet read back: cells by their row (from 1) and column letter.
using XmlSheet = std::map<std::pair<int, std::string>, XmlCell>;

// Turns the five XML entities back into characters. The ampersand comes last in the table:
// "&amp;lt;" has to end as the text "&lt;", and decoding "&amp;" first would make it "<".
std::string Unescaped(std::string text) {
  const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : kEntities) {
    // The step of one after a replacement passes over the character just put in, so an ampersand
    // from "&amp;" is not read again as the start of another entity.
    for (std::size_t at = 0; (at = text.find(entity, at)) != std::string::npos; ++at) {
      text.replace(at, std::string_view(entity).size(), character);
    }
  }
  return text;
}

// Reads one file out of the zip archive through unzip -p, which writes it to standard output. A
// failure is recorded without ending the test, and the caller goes on with whatever was printed.
std::string Member(const std::filesystem::path& file, const std::string& member) {
  const Finished run = RunHostProgram("unzip", {"-p", file.string(), member});
  EXPECT_EQ(run.exit_code, 0) << member << ": " << run.err;
  return run.out;
}

// The workbook's sheets by name, in order, with the shared strings put in.
std::vector<std::pair<std::string, XmlSheet>> ReadWorkbook(const std::filesystem::path& file) {
  // Cells refer to shared strings by position, so this list must keep the order of the items in
  // the XML.
  std::vector<std::string> strings;
  const std::string shared = Member(file, "xl/sharedStrings.xml");
  // Takes items made of a single text element, with or without attributes on it. An item that did
  // not match would shift the index of the ones after it, so the pattern has to fit what the
  // writer produces.
  const std::regex string_item("<si><t(?: [^>]*)?>([^<]*)</t></si>");
  for (auto it = std::sregex_iterator(shared.begin(), shared.end(), string_item);
       it != std::sregex_iterator(); ++it) {
    strings.push_back(Unescaped((*it)[1]));
  }
  std::vector<std::pair<std::string, XmlSheet>> sheets;
  const std::string book = Member(file, "xl/workbook.xml");
  const std::regex sheet_entry("<sheet name=\"([^\"]*)\" sheetId=\"([0-9]+)\"");
  // The groups are the column letters, the row, the remaining attributes and the value. A cell
  // with an opening and a closing tag but no value matches with an empty value; a self-closed one
  // does not match and so counts as absent.
  const std::regex cell("<c r=\"([A-Z]+)([0-9]+)\"([^>]*)>(?:<v>([^<]*)</v>)?</c>");
  for (auto it = std::sregex_iterator(book.begin(), book.end(), sheet_entry);
       it != std::sregex_iterator(); ++it) {
    XmlSheet sheet;
    // The sheet's id in the workbook serves as the number in its file name; the relationships
    // between the two are not consulted.
    const std::string xml = Member(file, "xl/worksheets/sheet" + (*it)[2].str() + ".xml");
    for (auto c = std::sregex_iterator(xml.begin(), xml.end(), cell); c != std::sregex_iterator(); ++c) {
      XmlCell read;
      // The closing quote is part of the search, so that types such as "str" are not taken for a
      // shared string.
      read.text = (*c)[3].str().find("t=\"s\"") != std::string::npos;
      read.value = (*c)[4];
      if (read.text) {
        const std::size_t index = std::stoul(read.value);
        // An index past the end becomes "?", which makes the later comparison fail with a readable
        // value instead of reading outside the vector.
        read.value = index < strings.size() ? strings[index] : "?";
      } else {
        // A cell with no type attribute is a number. Any other type, a formula's string or a
        // boolean for instance, fails here, because the tests know only the two kinds.
        EXPECT_EQ((*c)[3].str().find("t=\""), std::string::npos) << "a cell of another type";
      }
      sheet[{std::stoi((*c)[2]), (*c)[1]}] = read;
    }
    sheets.emplace_back(Unescaped((*it)[1]), std::move(sheet));
  }
  return sheets;
}

// Cuts at every separator and keeps empty fields: "a,,b" gives three fields, and an empty line
// gives one empty field. It knows nothing of CSV quotes, so it suits only lines with no separator
// inside a quoted field.
std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t at; (at = line.find(separator, start)) != std::string::npos; start = at + 1) {
    fields.push_back(line.substr(start, at - start));
  }
  // What follows the last separator is a field too, even when it is empty; a CSV row that ends in
  // a comma keeps its full count of columns.
  fields.push_back(line.substr(start));
  return fields;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines = Split(text, '\n');
  // Text that ends in a newline splits into one empty piece too many. Only that last piece goes;
  // blank lines further up stay and count as lines.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// One letter only, so the index must be from 0 to 25: 0 gives "A" and 14 gives "O".
std::string Column(std::size_t index) { return std::string(1, static_cast<char>('A' + index)); }

// Parses with from_chars, which ignores the locale and accepts neither a leading blank nor a plus
// sign. The whole text must be used up; otherwise the test is marked failed and the value returned
// is not to be relied on.
double Number(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << "[" << text << "]";
  return value;
}

// A CSV field as a number: the text without the blanks around it.
double FieldNumber(const std::string& field) {
  // The field must hold something other than blanks, since there is no start to cut from
  // otherwise; callers deal with empty fields first. For " 5.778" the first character kept is at 1
  // and the last at 5, which leaves "5.778".
  const std::size_t first = field.find_first_not_of(' ');
  return Number(field.substr(first, field.find_last_not_of(' ') - first + 1));
}

class RosterTest : public ::testing::Test {
 protected:
  // The tests call the exercise's own routines in this process, and those work on global state
  // such as FocalLength. Resetting it here keeps one test's focal length out of the next.
  void TearDown() override { ResetProgramState(); }
};

// The workbooks and forms, which a build may be without.
class DocumentsTest : public RosterTest {
 protected:
  // A skip in SetUp keeps the test's body from running, while the inherited TearDown still runs.
  void SetUp() override {
    if (!DocumentsBuiltIn()) GTEST_SKIP() << "this build writes no workbooks or forms";
  }
};

// Every field of the CSV stands in the workbook: a sheet a focal length (named as typed), the
// Russian headings, each value in the cell of its row and column, every number a number cell of
// the same value and the filter's name a text; an empty field no cell at all.
TEST_F(DocumentsTest, TheKeysWorkbookHoldsTheCsvsValuesAsNumbers) {
  TemporaryFolder folder("grating-key-xlsx");
  const std::filesystem::path file = folder.path() / "key.xlsx";
  // The repeated "0.3" checks how a second sheet of the same name is called. The two must not
  // stand next to each other: the loop below finds a sheet's rows by their first field and would
  // take the rows of both for the first sheet.
  const std::vector<std::string> focal_lengths = {"0.3", "0.25", "0.35", "0.3"};
  std::vector<std::string> arguments = focal_lengths;
  arguments.push_back("--csv");
  const Finished csv = RunProgram(kKeyProgram, arguments);
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  // Only the last argument changes, so both runs get the same focal lengths in the same order and
  // their results can be compared field by field.
  arguments.back() = "--xlsx=" + file.string();
  const Finished written = RunProgram(kKeyProgram, arguments);
  ASSERT_EQ(written.exit_code, 0) << written.err;
  EXPECT_FALSE(written.out.empty()) << "the table is printed as before";

  const auto sheets = ReadWorkbook(file);
  ASSERT_EQ(sheets.size(), focal_lengths.size());
  const std::vector<std::string> names = {"0.3", "0.25", "0.35", "0.3 (2)"};
  std::vector<std::string> lines = Lines(csv.out);
  ASSERT_FALSE(lines.empty());
  // The CSV's header goes; the workbook's headings are in Russian and are checked separately.
  lines.erase(lines.begin());
  // Runs on from sheet to sheet, because the CSV is one table with the focal lengths one after
  // another, while the workbook starts a new sheet for each.
  std::size_t line = 0;
  int numbers = 0;
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    SCOPED_TRACE(names[s]);
    const auto& [name, sheet] = sheets[s];
    EXPECT_EQ(name, names[s]);
    // Looked up with find and asserted before use, so a missing cell ends the test with a message
    // and the end iterator is never dereferenced.
    const XmlSheet::const_iterator first = sheet.find({1, "A"});
    ASSERT_NE(first, sheet.end());
    EXPECT_TRUE(first->second.text);
    EXPECT_EQ(first->second.value, "Фокусное расстояние, м");
    EXPECT_EQ(sheet.at({1, "E"}).value, "Линия, нм");
    // Row 1 holds the headings, so the values start in row 2.
    int row = 2;
    // The comma belongs to the prefix: without it a row for "0.35" would also match the focal
    // length "0.3".
    for (; line < lines.size() && lines[line].starts_with(focal_lengths[s] + ","); ++line, ++row) {
      const std::vector<std::string> fields = Split(lines[line], ',');
      for (std::size_t c = 0; c < fields.size(); ++c) {
        SCOPED_TRACE(lines[line] + " column " + Column(c));
        const auto cell = sheet.find({row, Column(c)});
        if (fields[c].empty()) {
          EXPECT_EQ(cell, sheet.end());
        } else if (c == 2) {
          ASSERT_NE(cell, sheet.end());
          EXPECT_TRUE(cell->second.text);
          EXPECT_EQ(cell->second.value, fields[c]);
        } else {
          ASSERT_NE(cell, sheet.end());
          EXPECT_FALSE(cell->second.text);
          // Compared as numbers and not as text, since the CSV may pad a value with blanks or
          // trailing zeros. The equality is exact: both texts should parse to the same double.
          EXPECT_EQ(Number(cell->second.value), FieldNumber(fields[c]));
          ++numbers;
        }
      }
    }
    // Counting starts at 2, so this asks for at least 19 rows of values. It also catches a prefix
    // that matched no line, in which case the loop above would have checked nothing.
    EXPECT_GT(row, 20) << "the key's rows";
    // After the loop the row is the one just below the last that was compared.
    EXPECT_EQ(sheet.count({row, "A"}), 0U) << "no row beyond the CSV's";
  }
  // Each CSV line must have been claimed by some sheet; a line left over means a focal length out
  // of order or a sheet cut short.
  EXPECT_EQ(line, lines.size());
  // Guards the comparison itself: had the fields been mostly empty, the loop would have passed
  // with hardly a number checked.
  EXPECT_GT(numbers, 400);
}

TEST(SpreadsheetTest, TextsBecomeNumbersOnlyWhenTheyAreDecimalNumbers) {
  struct Case {
    const char* text;
    // Empty when the text must stay a text; the decimals are then not looked at.
    std::optional<double> number;
    // The digits after the point as written, trailing zeros included: "0.0349000000" has the value
    // 0.0349 and 10 decimals. A number with an exponent has -1, as no count of decimals describes
    // it.
    int decimals;
  };
  const Case kCases[] = {
      {"5.794", 5.794, 3}, {" 5.778", 5.778, 3}, {"12", 12, 0}, {"-0.5", -0.5, 1},
      {"3e-2", 0.03, -1},  {"0.0349000000", 0.0349, 10},
      {"", std::nullopt, 0}, {"1.", std::nullopt, 0}, {".5", std::nullopt, 0},
      {"0,3", std::nullopt, 0}, {"5 7", std::nullopt, 0}, {"inf", std::nullopt, 0},
      {"желтый", std::nullopt, 0}, {"1e", std::nullopt, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const Cell cell = CellOfText(c.text);
    if (!c.number) {
      ASSERT_TRUE(std::holds_alternative<std::string>(cell));
      // A text that is no number must come through unchanged, not trimmed or cut at the part that
      // could be parsed.
      EXPECT_EQ(std::get<std::string>(cell), c.text);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<NumberCell>(cell));
    EXPECT_EQ(std::get<NumberCell>(cell).value, *c.number);
    EXPECT_EQ(std::get<NumberCell>(cell).decimals, c.decimals);
  }
  // Sheet names a tab can show, each once.
  Workbook workbook;
  // The names cover a repeat, characters a tab cannot show, an empty name that gets the default, a
  // real name equal to that default, and two names over the limit of 31 characters. For the last
  // pair the suffix has to fit too: 27 characters and the 4 of " (2)" make 31.
  for (const std::string& name : std::vector<std::string>{"0.3", "0.3", "a/b:c", "", "Лист",
                                                         std::string(40, 'x'), std::string(40, 'x')}) {
    workbook.push_back({name, {}});
  }
  EXPECT_EQ(SheetNames(workbook),
            (std::vector<std::string>{"0.3", "0.3 (2)", "a_b_c", "Лист", "Лист (2)",
                                      std::string(31, 'x'), std::string(27, 'x') + " (2)"}));
}

// The names of a class, one a line; with the same names and seed every student keeps their value
// whatever the order of the lines, and every value is a focal length the exercise accepts.
std::vector<std::string> ClassNames() {
  // These names hold what the outputs must escape or quote: a comma and quotes for the CSV, angle
  // brackets and an ampersand for the workbook's XML, and markup that the forms must show as plain
  // text.
  std::vector<std::string> names = {"Иванов Пётр", "Сидорова, Анна", "Петров \"Вася\"",
                                    "<b>Кузнецов</b>", "O'Brien & Smith"};
  // Fills the class up to 25 names, from "Студент 6" to "Студент 25". The count of pages expected
  // of the forms depends on this size.
  for (std::size_t k = names.size(); k < 25; ++k) names.push_back("Студент " + std::to_string(k + 1));
  return names;
}

// The ending follows every line, the last one included.
std::string Joined(const std::vector<std::string>& lines, const std::string& end = "\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

TEST_F(RosterTest, EveryStudentGetsAFocalLengthOfTheirOwnSpreadOverTheRange) {
  // The smallest classes, a usual one and the largest. The largest is 101, which is just the
  // number of whole millimetres from 0.250 to 0.350, so there every value of the range must be
  // dealt out once.
  for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{25}, kMostStudents}) {
    SCOPED_TRACE(count);
    std::vector<std::string> names;
    for (std::size_t k = 0; k < count; ++k) names.push_back("name " + std::to_string(k));
    const std::vector<RosterEntry> entries = AssignFocalLengths(names, 7);
    ASSERT_EQ(entries.size(), count);
    // A set of strings serves for two checks: its size shows repeats, and since the values all
    // have the form 0.ddd, the order of the text is the order of the numbers.
    std::set<std::string> values;
    for (std::size_t k = 0; k < count; ++k) {
      EXPECT_EQ(entries[k].name, names[k]);
      EXPECT_TRUE(std::regex_match(entries[k].focal_length, std::regex("0\\.[0-9]{3}")))
          << entries[k].focal_length;
      EXPECT_TRUE(TakeFocalLength(entries[k].focal_length)) << entries[k].focal_length;
      values.insert(entries[k].focal_length);
    }
    EXPECT_EQ(values.size(), count) << "distinct values";
    // A lone student gets the middle of the range. The checks below would not hold for one value,
    // and the even step would divide by zero.
    if (count == 1) {
      EXPECT_EQ(*values.begin(), "0.300");
      continue;
    }
    // Both ends, and no gap wider than an even spread's (rounded to a millimetre).
    EXPECT_EQ(*values.begin(), "0.250");
    EXPECT_EQ(*values.rbegin(), "0.350");
    const double step = 0.1 / static_cast<double>(count - 1);
    for (auto it = values.begin(); std::next(it) != values.end(); ++it) {
      // Rounding can move each of two neighbours by half a millimetre, so a gap may exceed the
      // step by 1 mm; the last 0.0001 is for floating-point error. With 25 students the step is
      // 0.1/24, about 0.0042, and a gap of 5 mm passes while one of 6 mm does not.
      EXPECT_LE(Number(*std::next(it)) - Number(*it), step + 0.0011) << *it;
    }
  }
  // The seed deals them out: another seed gives the 25 students other values, the same seed the
  // same ones, also from the names in another order.
  std::vector<std::string> names = ClassNames();
  const std::vector<RosterEntry> first = AssignFocalLengths(names, 7);
  // Student k of the first list stands at size - 1 - k here, hence the index in the loop below.
  std::vector<std::string> reversed(names.rbegin(), names.rend());
  const std::vector<RosterEntry> again = AssignFocalLengths(reversed, 7);
  const std::vector<RosterEntry> other = AssignFocalLengths(names, 8);
  int moved = 0;
  for (std::size_t k = 0; k < names.size(); ++k) {
    EXPECT_EQ(again[names.size() - 1 - k].name, names[k]);
    EXPECT_EQ(again[names.size() - 1 - k].focal_length, first[k].focal_length) << names[k];
    moved += other[k].focal_length != first[k].focal_length ? 1 : 0;
  }
  // Not all 25 need to move: a student may draw the same value under both seeds by chance.
  EXPECT_GT(moved, 15);
}

TEST_F(RosterTest, AFileThatIsNoRosterIsRefusedWithTheReason) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;  // empty: accepted
    std::vector<std::string> names;
  };
  std::vector<std::string> many;
  // Runs up to and including the limit, which makes one name too many: 102 names for a limit of
  // 101, the number the message must give.
  for (std::size_t k = 0; k <= kMostStudents; ++k) many.push_back("n" + std::to_string(k));
  // The accepted case puts several things into one text: a byte order mark, blanks around a name,
  // a CRLF ending, lines that are empty or blank, and a last line without an ending. The refused
  // ones must give the line at fault; for a repeated name that is the later line.
  const Case kCases[] = {
      {"lines", "\xEF\xBB\xBF  Иванов Пётр \r\n\n\t\nСидорова Анна", "", {"Иванов Пётр", "Сидорова Анна"}},
      {"twice", "Иванов\nПетров\nИванов\n", "строка 3 списка: «Иванов» уже есть в списке", {}},
      {"not UTF-8", "Иванов\n\xC8\xE2\xE0\xED\xEE\xE2\n", "строка 2 списка не в кодировке UTF-8", {}},
      {"cut UTF-8", "Иванов\xD0", "строка 1 списка не в кодировке UTF-8", {}},
      {"escape", "Иванов\x1b[2J\n", "строка 1 списка: в имени управляющий символ", {}},
      {"empty", "\n \n", "в списке нет ни одного имени", {}},
      {"too many", Joined(many), "в списке 102 имён", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The result holds either the names or the reason for the refusal, and the test checks which
    // of the two it is before reading it.
    const auto names = RosterNames(c.text);
    if (c.message[0] == '\0') {
      ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(names));
      EXPECT_EQ(std::get<std::vector<std::string>>(names), c.names);
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(names));
      // Looks for the message inside the reason, so that the wording around it may differ.
      EXPECT_NE(std::get<std::string>(names).find(c.message), std::string::npos)
          << std::get<std::string>(names);
    }
  }
}

// The program with a roster: the table, the CSV, the workbook and the forms tell every student
// the same focal length; the forms are one A4 page a student, in the package's Cyrillic font,
// with the name set as plain text.
TEST_F(DocumentsTest, TheRostersTableCsvWorkbookAndFormsAgree) {
  TemporaryFolder folder("grating-roster");
  const std::vector<std::string> names = ClassNames();
  // Written with CRLF endings, while the comparisons below use the names without them: a carriage
  // return kept in a name would show up in each output.
  folder.Write("names.txt", Joined(names, "\r\n"));
  const std::string roster = (folder.path() / "names.txt").string();
  const std::filesystem::path xlsx = folder.path() / "class.xlsx";
  const std::filesystem::path pdf = folder.path() / "forms.pdf";
  // The options are given here as two arguments and in the next run mostly with an equals sign, so
  // the agreement of the outputs also shows that both spellings are read alike.
  const Finished csv = RunProgram(kKeyProgram, {"--roster", roster, "--seed", "2027", "--csv"});
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  const Finished table = RunProgram(kKeyProgram, {"--roster=" + roster, "--seed=2027", "--xlsx",
                                                  xlsx.string(), "--forms", pdf.string()});
  ASSERT_EQ(table.exit_code, 0) << table.err;
  EXPECT_EQ(table.err, "");

  // The CSV: a header, then the students in the file's order with their values as assigned.
  const std::vector<RosterEntry> expected = AssignFocalLengths(names, 2027);
  std::string expected_csv = std::string(kRosterCsvHeader) + "\n";
  for (const RosterEntry& entry : expected) {
    std::string name = entry.name;
    // Only a name with a comma or a quote is put in quotes, with its own quotes doubled; the
    // others, "<b>Кузнецов</b>" among them, must stand as they are.
    if (name.find_first_of(",\"") != std::string::npos) {
      name = "\"" + std::regex_replace(name, std::regex("\""), "\"\"") + "\"";
    }
    expected_csv += name + "," + entry.focal_length + "\n";
  }
  EXPECT_EQ(csv.out, expected_csv);
  // A spelled-out sample of the quoting, so that the check does not rest only on the expectation
  // built by the loop above.
  EXPECT_NE(csv.out.find("\"Петров \"\"Вася\"\"\",0."), std::string::npos);
  for (const RosterEntry& entry : expected) {
    SCOPED_TRACE(entry.name);
    // Looks for a whole line of the table: the name from the line's start, blanks, the focal
    // length, the line's end. Characters with a meaning in a regular expression are escaped in the
    // name, and the focal length is taken apart to escape its point: "0.300" becomes "0\.300".
    EXPECT_TRUE(std::regex_search(table.out, std::regex("(^|\n)" +
        std::regex_replace(entry.name, std::regex("[\\^$.|?*+()\\[\\]{}\\\\]"), "\\$&") +
        " +" + entry.focal_length.substr(0, 1) + "\\." + entry.focal_length.substr(2) + "\n")))
        << table.out;
  }

  const auto sheets = ReadWorkbook(xlsx);
  ASSERT_EQ(sheets.size(), 1U);
  const XmlSheet& sheet = sheets[0].second;
  EXPECT_EQ(sheet.at({1, "A"}).value, "Студент");
  EXPECT_EQ(sheet.at({1, "B"}).value, "Фокусное расстояние, м");
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(expected[k].name);
    // The first student is in row 2, under the headings.
    const int row = static_cast<int>(k) + 2;
    EXPECT_TRUE(sheet.at({row, "A"}).text);
    EXPECT_EQ(sheet.at({row, "A"}).value, expected[k].name);
    EXPECT_FALSE(sheet.at({row, "B"}).text);
    // Compared by value, because a number cell may drop the trailing zero of a focal length such
    // as "0.300".
    EXPECT_EQ(Number(sheet.at({row, "B"}).value), Number(expected[k].focal_length));
  }

  const Finished info = RunHostProgram("pdfinfo", {pdf.string()});
  ASSERT_EQ(info.exit_code, 0) << info.err;
  // The text must match pdfinfo's output to the blank, column padding included. The 25 is the size
  // of the class from ClassNames.
  EXPECT_NE(info.out.find("Pages:           25\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info.out;
  const Finished text = RunHostProgram("pdftotext", {"-enc", "UTF-8", pdf.string(), "-"});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  // pdftotext ends a page with a form feed, so the split leaves an empty piece after the last
  // page, which the next line drops.
  std::vector<std::string> pages = Split(text.out, '\f');
  if (!pages.empty() && pages.back().empty()) pages.pop_back();
  ASSERT_EQ(pages.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(expected[k].name);
    // The newline after the name makes sure that the name was not cut short or followed by
    // something else on its line.
    EXPECT_NE(pages[k].find("Студент: " + expected[k].name + "\n"), std::string::npos) << pages[k];
    EXPECT_NE(pages[k].find("L = " + expected[k].focal_length + " м"), std::string::npos);
    EXPECT_NE(pages[k].find("λ = d·sin(arctan(l/L))/m"), std::string::npos);
    for (const char* heading : {"Светофильтр", "Порядок m", "Расстояние l, м", "Длина волны λ"}) {
      EXPECT_NE(pages[k].find(heading), std::string::npos) << heading;
    }
  }
  const Finished fonts = RunHostProgram("pdffonts", {pdf.string()});
  ASSERT_EQ(fonts.exit_code, 0) << fonts.err;
  for (const std::string& line : Lines(fonts.out)) {
    // The first two lines of pdffonts are the column titles and a rule, not fonts.
    if (line.starts_with("name") || line.starts_with("---")) continue;
    // Searched for within the line, because a subset font is listed with a tag before its name.
    EXPECT_NE(line.find("DejaVuSans"), std::string::npos) << line;
    EXPECT_NE(line.find(" yes "), std::string::npos) << "embedded: " << line;
  }
}

// Protocols as the exercise writes them, for the marking's files: Ivanov at his roster's value
// with a right reading, a refusal and a result edited; Petrov at 0.25, not his roster's value;
// a student not on the roster whose session ended at the first prompt.
struct MarkingFiles {
  std::vector<std::string> protocols;
  // The path of the roster file, kept as a string like the protocols' paths, ready to be passed as
  // an argument.
  std::string roster;
};

MarkingFiles WriteMarkingFiles(const TemporaryFolder& folder) {
  // Computes the result the calculator gives for a reading. The wavelength depends on the focal
  // length in the program's global state, so that is set first and cleared at the end, lest it
  // carry over into the next call. The reading must be one the calculator accepts, since its
  // result is dereferenced unchecked.
  const auto result = [](const char* focal_length, const char* order, const char* distance) {
    EXPECT_TRUE(TakeFocalLength(focal_length));
    const std::string text = CalculatorNumber(*CalculatorWavelength(order, distance));
    FocalLength = Real6{};
    return text;
  };
  // Fills in what the protocols have in common. Without a focal length both its entry and its
  // stored value keep their defaults, as in a session that ended before one was typed.
  const auto protocol = [](const char* student, std::optional<const char*> focal_length) {
    SessionProtocol one;
    one.started = "2027-01-05 10:15:02 +0300";
    one.student = student;
    one.login = "student";
    if (focal_length) {
      one.focal_length_entry = *focal_length;
      one.focal_length_stored = ConvertFocalLength(*focal_length)->stored;
    }
    one.ended = "2027-01-05 10:31:40 +0300";
    one.end = SessionEnd::kFinished;
    return one;
  };
  // The tests that mark these files with the roster must pass the same seed, 7. The file names.txt
  // lists the two students the other way round, which does not change their values.
  const std::vector<RosterEntry> roster = AssignFocalLengths({"Иванов Иван", "Петров Пётр"}, 7);
  // Petrov's protocol uses 0.25, so the expected verdict "нет" holds only while the roster gives
  // him something else. Two students get the two ends of the range, which makes his 0.350.
  EXPECT_NE(roster[1].focal_length, "0.250");
  SessionProtocol ivanov = protocol("Иванов Иван", roster[0].focal_length.c_str());
  ivanov.filters = {5};
  // A pass is the order, the distance and the result. The first result is computed, the second is
  // missing because the order 0 was refused, and the third is a made-up "4.999" that has to be
  // noticed as changed.
  ivanov.passes = {{"1", "0.0291", result(roster[0].focal_length.c_str(), "1", "0.0291")},
                   {"0", "0.03", std::nullopt},
                   {"1", "0.0301", "4.999"}};
  SessionProtocol petrov = protocol("Петров Пётр", "0.25");
  // The same distance is entered for the orders 1 and 2. Both results are what the calculator
  // gives, so the second pass can be faulted only for its order.
  petrov.passes = {{"1", "0.0291", result("0.25", "1", "0.0291")},
                   {"2", "0.0291", result("0.25", "2", "0.0291")}};
  SessionProtocol other = protocol("O'Brien & <Smith>", std::nullopt);
  // Replaces the ending that the helper sets. No passes are added, so this student has a row in
  // the class's table but none among the passes.
  other.end = SessionEnd::kEndOfInput;
  MarkingFiles files;
  int k = 0;
  // The order here decides the file names p1 to p3, and the tests expect the protocols to be
  // numbered in the same order.
  for (const SessionProtocol* one : {&ivanov, &petrov, &other}) {
    const std::string name = "p" + std::to_string(++k) + ".txt";
    folder.Write(name, FormatProtocol(*one));
    files.protocols.push_back((folder.path() / name).string());
  }
  folder.Write("names.txt", "Петров Пётр\nИванов Иван\n");
  files.roster = (folder.path() / "names.txt").string();
  return files;
}

// The marking's workbook: the class's table on the sheet "Класс" holds every field of the CSV
// that the same run writes, the numbers as number cells of the same value, the rest as texts;
// the sheet "Расчёты" holds every pass of every protocol with its result a number.
TEST_F(DocumentsTest, TheMarkingsWorkbookHoldsTheCsvsValuesAsNumbers) {
  TemporaryFolder folder("grating-mark-xlsx");
  const MarkingFiles files = WriteMarkingFiles(folder);
  const std::filesystem::path csv = folder.path() / "class.csv";
  const std::filesystem::path xlsx = folder.path() / "class.xlsx";
  std::vector<std::string> arguments = {"--mark"};
  arguments.insert(arguments.end(), files.protocols.begin(), files.protocols.end());
  for (const std::string& a : {std::string("--roster"), files.roster, std::string("--seed"),
                               std::string("7"), std::string("--csv"), csv.string()}) {
    arguments.push_back(a);
  }
  arguments.push_back("--xlsx=" + xlsx.string());
  const Finished run = RunProgram(kKeyProgram, arguments);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");

  const auto sheets = ReadWorkbook(xlsx);
  ASSERT_EQ(sheets.size(), 2U);
  EXPECT_EQ(sheets[0].first, "Класс");
  EXPECT_EQ(sheets[1].first, "Расчёты");
  const XmlSheet& sheet = sheets[0].second;
  const std::vector<std::string> lines = Lines(FileText(csv));
  // The header and one line for each of the three protocols.
  ASSERT_EQ(lines.size(), 4U);
  const std::vector<std::string> columns = Split(lines[0], ',');
  // Fifteen columns run from A to O, which keeps Column within its one letter. Splitting at commas
  // is enough here because no student's name in these files holds one.
  ASSERT_EQ(columns.size(), 15U) << lines[0];
  // The columns whose filled cells must be numbers. In any other column a number cell is a
  // failure, even if its value is right.
  const std::set<std::string> kNumbers = {"protocol", "focal_stored_m", "rows_accepted", "rows_given",
                                          "filters_within_range", "refusals", "changed",
                                          "roster_focal_m"};
  // A sample of the headings; for the remaining columns the test asks only that there is a heading
  // and that it is a text.
  const std::map<std::string, std::string> kHeadings = {
      {"student", "Студент"}, {"focal_stored_m", "Хранится, м"}, {"rows_accepted", "Принято"},
      {"roster_focal_m", "По списку, м"}, {"roster_own", "Свой фокус"}};
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const auto heading = sheet.find({1, Column(c)});
    ASSERT_NE(heading, sheet.end()) << columns[c];
    EXPECT_TRUE(heading->second.text);
    if (kHeadings.contains(columns[c])) {
      EXPECT_EQ(heading->second.value, kHeadings.at(columns[c]));
    }
  }
  int numbers = 0;
  for (std::size_t line = 1; line < lines.size(); ++line) {
    const std::vector<std::string> fields = Split(lines[line], ',');
    ASSERT_EQ(fields.size(), columns.size()) << lines[line];
    const int row = static_cast<int>(line) + 1;
    for (std::size_t c = 0; c < fields.size(); ++c) {
      SCOPED_TRACE(lines[line] + " column " + columns[c]);
      const auto cell = sheet.find({row, Column(c)});
      if (fields[c].empty()) {
        EXPECT_EQ(cell, sheet.end());
        continue;
      }
      ASSERT_NE(cell, sheet.end());
      // The kind of the cell must follow from its column, whatever the field looks like: a text
      // that happens to be made of digits stays a text.
      EXPECT_EQ(cell->second.text, !kNumbers.contains(columns[c]));
      if (cell->second.text) {
        EXPECT_EQ(cell->second.value, fields[c]);
      } else {
        EXPECT_EQ(Number(cell->second.value), FieldNumber(fields[c]));
        ++numbers;
      }
    }
  }
  // Eight number columns for three protocols make 24 fields, less the two that are empty for the
  // third student: 22.
  EXPECT_EQ(numbers, 3 * 8 - 2) << "the third has no stored focal length and no roster's value";
  EXPECT_EQ(sheet.count({5, "A"}), 0U) << "no row beyond the CSV's";
  // The roster's verdicts, as the CSV gives them.
  EXPECT_EQ(sheet.at({2, "O"}).value, "да");
  EXPECT_EQ(sheet.at({3, "O"}).value, "нет");
  EXPECT_EQ(sheet.at({4, "O"}).value, "не из списка");
  // Read back through Unescaped, so the ampersand and the angle brackets must have been escaped in
  // the XML.
  EXPECT_EQ(sheet.at({4, "C"}).value, "O'Brien & <Smith>");

  // The passes: the protocol's and the pass's numbers, the entries as typed, the result a number
  // (a refusal a text) and the verdict.
  const XmlSheet& passes = sheets[1].second;
  EXPECT_EQ(passes.at({1, "F"}).value, "Результат, 1E-7 м");
  EXPECT_EQ(passes.at({1, "H"}).value, "Итог");
  struct Pass {
    double protocol;
    double pass;
    std::string distance;
    // Given only for the edited pass, whose value is known from the protocol. For the others an
    // empty value means that the exact number is not compared.
    std::optional<std::string> result;
    std::string verdict;
  };
  // One entry for each row of the sheet, in order: three passes of the first protocol, then two of
  // the second.
  const Pass kPasses[] = {{1, 1, "0.0291", std::nullopt, "принят"},
                          {1, 2, "0.03", std::nullopt, "отказ"},
                          {1, 3, "0.0301", "4.999", "изменён"},
                          {2, 1, "0.0291", std::nullopt, "принят"},
                          {2, 2, "0.0291", std::nullopt, "порядок неверен"}};
  for (std::size_t k = 0; k < std::size(kPasses); ++k) {
    const Pass& p = kPasses[k];
    const int row = static_cast<int>(k) + 2;
    SCOPED_TRACE(row);
    EXPECT_FALSE(passes.at({row, "A"}).text);
    EXPECT_EQ(Number(passes.at({row, "A"}).value), p.protocol);
    EXPECT_EQ(Number(passes.at({row, "C"}).value), p.pass);
    // The distance must be a text although it looks like a number, so that it shows what the
    // student typed.
    EXPECT_TRUE(passes.at({row, "E"}).text);
    EXPECT_EQ(passes.at({row, "E"}).value, p.distance);
    EXPECT_EQ(passes.at({row, "H"}).value, p.verdict);
    if (p.verdict == "отказ") {
      EXPECT_TRUE(passes.at({row, "F"}).text);
      EXPECT_EQ(passes.at({row, "F"}).value, "отказ");
    } else {
      EXPECT_FALSE(passes.at({row, "F"}).text);
      if (p.result) {
        EXPECT_EQ(Number(passes.at({row, "F"}).value), Number(*p.result));
      }
    }
  }
  // Five passes fill the rows 2 to 6, so row 7 must be empty.
  EXPECT_EQ(passes.count({7, "A"}), 0U);
}

// What grating-key --mark refuses about its options, files and rosters: exit code 2, the
// reason, nothing printed.
TEST_F(RosterTest, TheMarkingRefusesWrongOptionsAndRosters) {
  TemporaryFolder folder("grating-mark-refusals");
  const MarkingFiles files = WriteMarkingFiles(folder);
  folder.Write("twice.txt", "Иванов\nИванов\n");
  const std::string& protocol = files.protocols[0];
  // This path is never written, which gives the case of a roster that is not there.
  const std::string missing = (folder.path() / "none.txt").string();
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // A valid protocol comes first in each case, so that the refusal can only be due to the options.
  // In the second case --csv is followed by another option, which must not be taken for its value.
  std::vector<Case> cases = {
      {{protocol, "--xlsx"}, "после --xlsx нужно значение"},
      {{protocol, "--csv", "--xlsx", "m.xlsx"}, "после --csv нужно значение"},
      {{protocol, "--xlsx="}, "--xlsx: пустое значение"},
      {{protocol, "--seed", "7"}, "--seed - только вместе с --roster"},
      {{protocol, "--roster", files.roster}, "к --roster нужен --seed N"},
      {{protocol, "--roster", files.roster, "--seed", "x"}, "--seed x: нужно целое число"},
      {{protocol, "--roster", missing, "--seed", "7"},
       "не удаётся прочитать список «" + missing + "»"},
      {{protocol, "--roster", (folder.path() / "twice.txt").string(), "--seed", "7"},
       "«Иванов» уже есть в списке"},
  };
  // The folder "missing" is never created, so the file inside it cannot be opened for writing.
  const std::string no_csv = (folder.path() / "missing" / "m.csv").string();
  cases.push_back({{protocol, "--csv", no_csv}, "не удаётся записать файл «" + no_csv + "»"});
  // This test also runs in builds without workbooks, so the case that tries to write one is added
  // only where it can be written.
  if (DocumentsBuiltIn()) {
    const std::string unwritable = (folder.path() / "missing" / "m.xlsx").string();
    cases.push_back({{protocol, "--xlsx", unwritable}, "не удаётся записать файл «" + unwritable + "»"});
  }
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    std::vector<std::string> arguments = {"--mark"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Finished run = RunProgram(kKeyProgram, arguments);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    // Found at position 0: the message must begin with the program's name.
    EXPECT_EQ(run.err.find("grating-key: "), 0U) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// What grating-key refuses about rosters and files: exit code 2, the reason, nothing printed,
// no file left.
TEST_F(DocumentsTest, RefusalsLeaveNoFile) {
  TemporaryFolder folder("grating-roster-refusals");
  folder.Write("names.txt", "Иванов\nПетров\n");
  folder.Write("twice.txt", "Иванов\nИванов\n");
  const std::string roster = (folder.path() / "names.txt").string();
  const std::string xlsx = (folder.path() / "out.xlsx").string();
  const std::string pdf = (folder.path() / "out.pdf").string();
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // The seeds refused are a negative one and 18446744073709551616, which is 2 to the power 64 and
  // so one more than 64 unsigned bits can hold; it must be refused and not wrap round to 0.
  const Case kCases[] = {
      {{"--roster", roster, "--xlsx", xlsx}, "к --roster нужен --seed N"},
      {{"--roster", roster, "--seed", "-1", "--xlsx", xlsx}, "--seed -1: нужно целое число"},
      {{"--roster", roster, "--seed", "18446744073709551616"}, "нужно целое число"},
      {{"--roster", roster, "--seed", "1", "0.3"}, "с --roster фокусные расстояния даёт список"},
      {{"--roster", (folder.path() / "none.txt").string(), "--seed", "1"},
       "не удаётся прочитать список «" + (folder.path() / "none.txt").string() +
           "»: нет такого файла или папки"},
      {{"--roster", (folder.path() / "twice.txt").string(), "--seed", "1", "--xlsx", xlsx},
       "«Иванов» уже есть в списке"},
      {{"0.3", "--forms", pdf}, "--forms - только вместе с --roster"},
      {{"0.3", "--seed", "1"}, "--seed - только вместе с --roster"},
      {{"0.3", "--xlsx"}, "после --xlsx нужно значение"},
      {{"0.3", "--xlsx", "--csv"}, "после --xlsx нужно значение"},
      {{"0.3", "--xlsx="}, "--xlsx: пустое значение"},
      {{"0.3", "--xlsx", (folder.path() / "missing" / "k.xlsx").string()},
       "не удаётся записать файл «" + (folder.path() / "missing" / "k.xlsx").string() +
           "»: нет такого файла или папки"},
      {{"--roster", roster, "--seed", "1", "--xlsx", xlsx, "--forms",
        (folder.path() / "missing" / "f.pdf").string()},
       "не удаётся записать файл «" + (folder.path() / "missing" / "f.pdf").string() + "»"},
  };
  for (const Case& c : kCases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    const Finished run = RunProgram(kKeyProgram, c.arguments);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.find("grating-key: "), 0U) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      const std::string name = entry.path().filename().string();
      // The two rosters belong to the test. The workbook out.xlsx is left out of the check as
      // well: in the last case its path can be written and only that of the forms cannot.
      if (name != "names.txt" && name != "twice.txt" && name != "out.xlsx") left.push_back(name);
    }
    EXPECT_EQ(left, std::vector<std::string>()) << "no file left";
    // Clears the workbook away so that the next case starts without it; removing a file that does
    // not exist is no error.
    std::filesystem::remove(xlsx);
  }
}

}  // namespace
}  // namespace grating::teacher_test
