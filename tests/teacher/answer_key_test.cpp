#include "teacher/answer_key.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "optics/apparatus.h"
#include "optics/real6.h"
#include "rules/entry_text.h"
#include "platform/text/number_text.h"
#include "teacher/arguments.h"
#include "teacher_test_support.h"

namespace grating::teacher_test {
namespace {

using testing::Bytes;

constexpr const char* kFocalLengths[] = {"0.3", "0.25", "0.35"};
const std::string kCsvHeader = "filter,name,order,line_nm,distance_m,ruler_cm,calculated_1e-7m";

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream(text);
  while (std::getline(stream, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

// The lines of a text that ends with a line end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines = Split(text, '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The rows the key must have, in its order: each filter, each order, its one or two lines.
struct ExpectedRow {
  std::uint16_t filter;
  std::uint16_t order;
  Real6 wavelength;
  Real6 outer_wavelength;
};
std::vector<ExpectedRow> ExpectedRows() {
  std::vector<ExpectedRow> rows;
  for (std::uint16_t f = 1; f <= 6; ++f) {
    for (std::uint16_t m = 1; m <= 3; ++m) {
      const LinePair& pair = SpectralLines[f];
      rows.push_back({f, m, pair.Lambda1, pair.Lambda2});
      if (!(pair.Lambda1 == pair.Lambda2)) rows.push_back({f, m, pair.Lambda2, pair.Lambda2});
    }
  }
  return rows;
}

class AnswerKeyTest : public ::testing::Test {
 protected:
  void TearDown() override { FocalLength = Real6{}; }
};

// Every distance is MaximumPosition's Real6 for FocalLength as the focal length entry stores the
// typed text, and the program prints it to 10 decimals.
TEST_F(AnswerKeyTest, DistancesAreMaximumPositionToTheBit) {
  // Known distances: the first-order maximum of 546 nm at 0.3, and the smallest and the largest
  // over the accepted focal lengths.
  struct Known {
    const char* focal_length;
    std::uint16_t filter;
    std::uint16_t order;
    std::size_t line;
    const char* distance_m;
  };
  constexpr Known kKnown[] = {
      {"0.3", 4, 1, 1, "0.0329570900"},
      {"0.25", 1, 1, 1, "0.0202662639"},
      {"0.35", 6, 3, 2, "0.1564105441"},
  };
  for (const char* focal_length : kFocalLengths) {
    SCOPED_TRACE(focal_length);
    EnterFocalLengthAsTheStudent(focal_length);
    const Real6 stored_by_the_dialogue = FocalLength;
    FocalLength = Real6{};
    ASSERT_TRUE(TakeFocalLength(focal_length));
    EXPECT_EQ(FocalLength, stored_by_the_dialogue);

    const std::vector<ExpectedRow> expected = ExpectedRows();
    const std::vector<KeyRow> rows = AnswerKey();
    const Finished csv = RunProgram(kKeyProgram, {focal_length, "--csv"});
    ASSERT_EQ(csv.exit_code, 0) << csv.err;
    const std::vector<std::string> lines = Lines(csv.out);
    ASSERT_EQ(rows.size(), expected.size());
    ASSERT_EQ(lines.size(), expected.size() + 1);
    EXPECT_EQ(lines[0], kCsvHeader);
    for (std::size_t k = 0; k < expected.size(); ++k) {
      const ExpectedRow& e = expected[k];
      SCOPED_TRACE("filter " + std::to_string(e.filter) + " order " + std::to_string(e.order) +
                   " row " + std::to_string(k));
      const std::optional<Real6> distance = MaximumPosition(e.wavelength, e.order);
      ASSERT_TRUE(distance);
      EXPECT_EQ(rows[k].filter, e.filter);
      EXPECT_EQ(rows[k].order, e.order);
      EXPECT_EQ(rows[k].wavelength, e.wavelength);
      EXPECT_EQ(rows[k].distance, distance);
      const std::vector<std::string> fields = Split(lines[k + 1], ',');
      ASSERT_EQ(fields.size(), 7U) << lines[k + 1];
      EXPECT_EQ(fields[0], std::to_string(e.filter));
      EXPECT_EQ(fields[2], std::to_string(e.order));
      EXPECT_EQ(fields[4], RealToText(Widen(*distance), 0, 10));
      for (const Known& known : kKnown) {
        const bool same_line =
            (known.line == 1 ? SpectralLines[known.filter].Lambda1
                             : SpectralLines[known.filter].Lambda2) == e.wavelength;
        if (std::string(known.focal_length) == focal_length && known.filter == e.filter &&
            known.order == e.order && same_line) {
          EXPECT_EQ(fields[4], known.distance_m);
        }
      }
    }
  }
  EnterFocalLengthAsTheStudent("0.3");
  EXPECT_EQ(MaximumPosition(SpectralLines[4].Lambda1, 1),
            Bytes(0x7C, 0x06, 0x7E, 0x03, 0xFE, 0x06));
}

// At 0.3 the distances of every pair of lines, to 9 decimals, as the overview places them.
TEST_F(AnswerKeyTest, DistancesAtThreeTenthsAgreeWithTheOverviewsPlaces) {
  struct Pair {
    std::uint16_t filter;
    std::uint16_t order;
    double p1;  // 0 where the overview does not evaluate it
    double p2;
  };
  constexpr Pair kPairs[] = {
      {1, 1, 0.024319517, 0.025471315}, {2, 1, 0.026138654, 0.026138654},
      {3, 1, 0.030151134, 0.030151134}, {4, 1, 0.032957090, 0.033507060},
      {5, 1, 0.034852848, 0.035036524}, {6, 1, 0.036691382, 0.041182635},
      {1, 2, 0.049125691, 0.051502578}, {2, 2, 0.052882962, 0.052882962},
      {3, 2, 0.061237244, 0.061237244}, {4, 2, 0.067140824, 0.068304423},
      {5, 2, 0.071161268, 0.071552247}, {6, 2, 0.075086872, 0.084797083},
      {1, 3, 0.074955441, 0.078717468}, {2, 3, 0.080911376, 0.080911376},
      {3, 3, 0.094345635, 0.094345635}, {4, 3, 0, 0.105946715},
      {5, 3, 0, 0.111360649},           {6, 3, 0, 0.134066181},
  };
  const Finished csv = RunProgram(kKeyProgram, {"0.3", "--csv"});
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Lines(csv.out)) rows.push_back(Split(line, ','));
  for (const Pair& pair : kPairs) {
    SCOPED_TRACE("filter " + std::to_string(pair.filter) + " order " + std::to_string(pair.order));
    std::vector<double> distances;
    for (const auto& fields : rows) {
      if (fields[0] == std::to_string(pair.filter) && fields[2] == std::to_string(pair.order)) {
        distances.push_back(std::strtod(fields[4].c_str(), nullptr));
      }
    }
    const bool single_line = pair.filter == 2 || pair.filter == 3;
    ASSERT_EQ(distances.size(), single_line ? 1U : 2U);
    if (pair.p1 != 0) {
      EXPECT_NEAR(distances.front(), pair.p1, 0.55e-9);
    }
    EXPECT_NEAR(distances.back(), pair.p2, 0.55e-9);
  }
}

// The calculator's column is what the calculator prints for the row's order and its distance
// text: by the function the dialogue calls, and on the dialogue's own screen. Typed back, every
// distance gives the line's wavelength.
TEST_F(AnswerKeyTest, CalculatorColumnIsWhatTheCalculatorPrints) {
  for (const char* focal_length : kFocalLengths) {
    SCOPED_TRACE(focal_length);
    ASSERT_TRUE(TakeFocalLength(focal_length));
    for (const KeyRow& row : AnswerKey()) {
      SCOPED_TRACE(row.distance_m);
      const std::string order = std::to_string(row.order);
      const std::optional<Extended> y = CalculatorWavelength(order, row.distance_m);
      ASSERT_TRUE(y);
      EXPECT_EQ(row.calculated, CalculatorNumber(*y));
      ASSERT_EQ(row.wavelength_nm.size(), 3U);
      EXPECT_EQ(row.calculated, row.wavelength_nm.substr(0, 1) + "." +
                                    row.wavelength_nm.substr(1) + "0");

      const Real6 focal = FocalLength;
      FakeConsole console;
      UseFakeConsole(console);
      console.TypeLine(order);
      console.TypeLine(row.distance_m);
      console.Type("q");
      ASSERT_EQ(test::ExitCodeOf(MeasureWavelength), std::nullopt);
      const std::vector<std::string> screen = Lines(console.screen().Utf8() + "\n");
      ASSERT_EQ(screen.size(), 7U);
      EXPECT_EQ(screen[5], testing::ResultLine(row.calculated));
      EXPECT_EQ(FocalLength, focal);
    }
  }
}

// The ruler reads the distance in centimetres wherever the picture draws the band; where its
// outer line lies beyond the field (order 3 only) the picture has none and the cell stays empty.
TEST_F(AnswerKeyTest, RulerReadsCentimetresWhereThePictureDrawsTheBand) {
  struct Case {
    const char* focal_length;
    std::set<std::uint16_t> filters_missing_in_order_3;
  };
  const Case kCases[] = {
      {"0.25", {6}},
      {"0.3", {4, 5, 6}},
      {"0.35", {3, 4, 5, 6}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.focal_length);
    const Finished csv = RunProgram(kKeyProgram, {c.focal_length, "--csv"});
    ASSERT_EQ(csv.exit_code, 0) << csv.err;
    const std::vector<std::string> lines = Lines(csv.out);
    ASSERT_EQ(lines.size(), 31U);
    for (std::size_t k = 1; k < lines.size(); ++k) {
      SCOPED_TRACE(lines[k]);
      const std::vector<std::string> fields = Split(lines[k], ',');
      ASSERT_EQ(fields.size(), 7U);
      const auto filter = static_cast<std::uint16_t>(std::stoi(fields[0]));
      const bool missing = fields[2] == "3" && c.filters_missing_in_order_3.count(filter) == 1;
      if (missing) {
        EXPECT_EQ(fields[5], "");
      } else {
        ASSERT_EQ(fields[5].size(), 4U);
        EXPECT_NEAR(std::strtod(fields[5].c_str(), nullptr),
                    100 * std::strtod(fields[4].c_str(), nullptr), 0.005 + 1e-9);
      }
    }
  }
}

TEST_F(AnswerKeyTest, ARowWithoutAMaximumLeavesItsColumnsEmpty) {
  ASSERT_TRUE(TakeFocalLength("0.3"));
  // 2 micrometres in the order 3: the sine would be 1.2.
  const std::optional<Real6> two_micrometres = Narrow(TextToReal("2e-6").value);
  ASSERT_TRUE(two_micrometres);
  const KeyRow row = MakeKeyRow(1, 3, *two_micrometres, *two_micrometres);
  EXPECT_EQ(row.distance, std::nullopt);
  EXPECT_EQ(row.wavelength_nm, "2000");
  EXPECT_EQ(row.distance_m, "");
  EXPECT_EQ(row.ruler_cm, "");
  EXPECT_EQ(row.calculated, "");
  EXPECT_EQ(KeyCsv({row}), kCsvHeader + "\n1,фиолетовый,3,2000,,,\n");
  const std::vector<std::string> table = Lines(KeyTable({row}));
  ASSERT_GE(table.size(), 4U);
  EXPECT_EQ(table[3].find("1 фиолетовый"), 0U);
  EXPECT_EQ(table[3].find_last_not_of(' '), table[3].find("2000") + 3);
}

// The printed table holds the CSV's values, in the same order, in columns of one width, under a
// heading that gives the stored focal length.
TEST_F(AnswerKeyTest, TheTableShowsTheCsvRowsInAlignedColumns) {
  const Finished table = RunProgram(kKeyProgram, {"0.3"});
  const Finished csv = RunProgram(kKeyProgram, {"--csv", "0.3"});
  ASSERT_EQ(table.exit_code, 0) << table.err;
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  EXPECT_EQ(table.err, "");
  const std::vector<std::string> lines = Lines(table.out);
  const std::vector<std::string> csv_lines = Lines(csv.out);
  ASSERT_EQ(csv_lines.size(), 31U);
  ASSERT_GT(lines.size(), 33U);
  EXPECT_NE(lines[0].find("0.3000000000001819"), std::string::npos) << lines[0];
  const auto characters = [](const std::string& text) {
    std::size_t count = 0;
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
  };
  const std::string& heading = lines[2];
  EXPECT_EQ(heading.find("Светофильтр"), 0U);
  for (std::size_t k = 1; k < csv_lines.size(); ++k) {
    const std::string& line = lines[k + 2];
    SCOPED_TRACE(line);
    EXPECT_EQ(characters(line), characters(heading));
    // The cells, split at runs of two or more blanks, are the CSV's non-empty fields, with the
    // filter's number and name in one cell.
    static const std::regex kGap(" {2,}");
    const std::vector<std::string> cells(
        std::sregex_token_iterator(line.begin(), line.end(), kGap, -1),
        std::sregex_token_iterator());
    std::vector<std::string> fields = Split(csv_lines[k], ',');
    std::vector<std::string> expected = {fields[0] + " " + fields[1]};
    for (std::size_t f = 2; f < fields.size(); ++f) {
      if (!fields[f].empty()) expected.push_back(fields[f]);
    }
    EXPECT_EQ(cells, expected);
    // The calculator's number ends at the last column whether the ruler's cell is empty or not.
    EXPECT_EQ(line.size() - line.rfind(fields[6]), fields[6].size());
  }
}

}  // namespace
}  // namespace grating::teacher_test
