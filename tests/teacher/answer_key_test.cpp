// SPDX-License-Identifier: MIT
#include "teacher/answer_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "optics/apparatus.h"
#include "optics/extended.h"
#include "optics/real6.h"
#include "rules/entry_text.h"
#include "screens/picture_reading.h"
#include "platform/text/number_text.h"
#include "support/program_state.h"
#include "teacher/arguments.h"
#include "teacher_test_support.h"

namespace grating::teacher_test {
namespace {

using testing::Bytes;

constexpr const char* kFocalLengths[] = {"0.3", "0.25", "0.35"};
const std::string kCsvHeader =
    "focal_m,filter,name,order,line_nm,distance_m,ruler_cm,calculated_1e-7m,reading_from_cm,"
    "reading_to_cm,result_from_1e-7m,result_to_1e-7m,focal_stored_m";
constexpr std::size_t kCsvFields = 13;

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
  void TearDown() override { ResetProgramState(); }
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
      ASSERT_EQ(fields.size(), kCsvFields) << lines[k + 1];
      EXPECT_EQ(fields[0], focal_length);
      EXPECT_EQ(fields[1], std::to_string(e.filter));
      EXPECT_EQ(fields[3], std::to_string(e.order));
      EXPECT_EQ(fields[5], RealToText(Widen(*distance), 0, 10));
      EXPECT_EQ(fields[12], RealToText(Widen(stored_by_the_dialogue), 0, 16));
      for (const Known& known : kKnown) {
        const bool same_line =
            (known.line == 1 ? SpectralLines[known.filter].Lambda1
                             : SpectralLines[known.filter].Lambda2) == e.wavelength;
        if (std::string(known.focal_length) == focal_length && known.filter == e.filter &&
            known.order == e.order && same_line) {
          EXPECT_EQ(fields[5], known.distance_m);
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
      if (fields[1] == std::to_string(pair.filter) && fields[3] == std::to_string(pair.order)) {
        distances.push_back(std::strtod(fields[5].c_str(), nullptr));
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
      ASSERT_EQ(fields.size(), kCsvFields);
      const auto filter = static_cast<std::uint16_t>(std::stoi(fields[1]));
      const bool missing = fields[3] == "3" && c.filters_missing_in_order_3.count(filter) == 1;
      if (missing) {
        EXPECT_EQ(fields[6], "");
        for (std::size_t r = 8; r < 12; ++r) EXPECT_EQ(fields[r], "");
      } else {
        ASSERT_EQ(fields[6].size(), 4U);
        EXPECT_NEAR(std::strtod(fields[6].c_str(), nullptr),
                    100 * std::strtod(fields[5].c_str(), nullptr), 0.005 + 1e-9);
        for (std::size_t r = 8; r < 12; ++r) EXPECT_NE(fields[r], "");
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
  EXPECT_EQ(row.readings, std::nullopt);
  EXPECT_EQ(KeyCsvRows("3e-1", {row}), "3e-1,1,фиолетовый,3,2000,,,,,,,,0.3000000000001819\n");
  const std::vector<std::string> table = Lines(KeyTable({"3e-1", "2026-09-01"}, {row}));
  ASSERT_GE(table.size(), 4U);
  EXPECT_EQ(table[3].find("1 фиолетовый"), 0U);
  EXPECT_EQ(table[3].find_last_not_of(' '), table[3].find("2000") + 3);
}

// Today's date as the key gives it.
std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

// The printed key holds one table per focal length, in the order given, separated by form
// feeds: each under a heading with the focal length as typed, the grating and the date, with the
// CSV's values in the same order, in columns of one width.
TEST_F(AnswerKeyTest, TheTablesShowTheCsvRowsInAlignedColumns) {
  const std::vector<std::string> focal_lengths = {"0.3", "3.5e-1", "0.25"};
  const std::string before = Today();
  const Finished table = RunProgram(kKeyProgram, focal_lengths);
  const std::string after = Today();
  const Finished csv = RunProgram(kKeyProgram, {"--csv", "0.3", "3.5e-1", "0.25"});
  ASSERT_EQ(table.exit_code, 0) << table.err;
  ASSERT_EQ(csv.exit_code, 0) << csv.err;
  EXPECT_EQ(table.err, "");
  const std::vector<std::string> pages = Split(table.out, '\f');
  ASSERT_EQ(pages.size(), focal_lengths.size());
  const std::vector<std::string> csv_lines = Lines(csv.out);
  ASSERT_EQ(csv_lines.size(), 1 + 30 * focal_lengths.size());
  const auto characters = [](const std::string& text) {
    std::size_t count = 0;
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
  };
  for (std::size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE(focal_lengths[p]);
    std::vector<std::string> lines = Lines(pages[p]);
    if (p > 0) {
      ASSERT_EQ(lines.at(0), "");  // the line end after the form feed
      lines.erase(lines.begin());
    }
    ASSERT_GT(lines.size(), 33U);
    const std::string grating = " м; решётка 200 штрихов на мм (период 5 мкм); ";
    const std::string start = "Ответы: фокусное расстояние линзы " + focal_lengths[p] + grating;
    EXPECT_TRUE(lines[0] == start + before || lines[0] == start + after) << lines[0];
    EXPECT_EQ(lines[0].find("0000"), std::string::npos) << "the stored value is shown";
    const std::string& heading = lines[2];
    EXPECT_EQ(heading.find("Светофильтр"), 0U);
    for (std::size_t k = 1; k <= 30; ++k) {
      const std::string& line = lines[k + 2];
      SCOPED_TRACE(line);
      EXPECT_EQ(characters(line), characters(heading));
      // The cells, split at runs of two or more blanks, are the CSV's non-empty fields, with the
      // filter's number and name in one cell and each range's two ends in one.
      static const std::regex kGap(" {2,}");
      const std::vector<std::string> cells(
          std::sregex_token_iterator(line.begin(), line.end(), kGap, -1),
          std::sregex_token_iterator());
      const std::vector<std::string> fields = Split(csv_lines[p * 30 + k], ',');
      ASSERT_EQ(fields.size(), kCsvFields);
      EXPECT_EQ(fields[0], focal_lengths[p]);
      std::vector<std::string> expected = {fields[1] + " " + fields[2]};
      for (std::size_t f = 3; f <= 7; ++f) {
        if (!fields[f].empty()) expected.push_back(fields[f]);
      }
      if (!fields[8].empty()) {
        expected.push_back(fields[8] + " - " + fields[9]);
        expected.push_back(fields[10] + " - " + fields[11]);
      }
      EXPECT_EQ(cells, expected);
    }
  }
}

// The band of each order, as the filter's picture draws it on the exercise's screen, read against
// the picture's own ruler: on each side of the slit the run of the filter's colour over every
// band row, and the ticks; the key's range must start at the last tick at or nearer the slit than
// both sides' inner columns and end at the first tick at or beyond both outer columns.
TEST_F(AnswerKeyTest, ReadingRangesSpanTheBandsThePictureDrawsAgainstItsRuler) {
  struct Known {
    const char* focal_length;
    std::uint16_t filter;
    std::uint16_t order;
    const char* from_cm;
    const char* to_cm;
  };
  constexpr Known kKnown[] = {
      {"0.3", 4, 1, "3.25", "3.50"},   // right 417-418, left 231-233
      {"0.3", 2, 3, "8.00", "8.25"},   // right 551-552, left 98
      {"0.35", 6, 2, "8.75", "10.00"}, // the outer edges 602 and 47
  };
  int known_seen = 0;
  for (const char* focal_length : kFocalLengths) {
    SCOPED_TRACE(focal_length);
    const std::vector<FakeDisplay::Frame> frames = ExerciseFrames(focal_length);
    ASSERT_EQ(frames.size(), 7U);
    ASSERT_TRUE(TakeFocalLength(focal_length));
    const std::vector<KeyRow> rows = AnswerKey();
    ASSERT_EQ(rows.size(), 30U);
    for (const KeyRow& row : rows) {
      SCOPED_TRACE("filter " + std::to_string(row.filter) + " order " +
                   std::to_string(row.order) + " line " + row.wavelength_nm);
      const Framebuffer& picture = frames[row.filter].framebuffer;
      const auto colour = static_cast<std::uint8_t>(FilterColours[row.filter]);
      const auto band_column = [&](int x) {
        for (int y = 53; y <= 277; ++y) {
          if (picture.At(x, y) != colour) return false;
        }
        return true;
      };
      // Distances from the slit of the band columns of each side, order by order outward,
      // beyond the slit's three columns.
      std::vector<std::vector<int>> right, left;
      for (int d = 2; d <= 280; ++d) {
        for (auto [side, x] : {std::pair{&right, 325 + d}, std::pair{&left, 325 - d}}) {
          if (!band_column(x)) continue;
          if (side->empty() || side->back().back() != d - 1) side->emplace_back();
          side->back().push_back(d);
        }
      }
      ASSERT_EQ(right.size(), left.size());
      std::vector<int> ticks;  // distances of the ruler's ticks from the slit
      for (int d = 0; d <= 300; ++d) {
        bool tick = 325 + d < kScreenWidth && 325 - d >= 0;
        for (int y = 297; tick && y <= 303; ++y) {
          tick = picture.At(325 + d, y) == 15 && picture.At(325 - d, y) == 15;
        }
        if (tick) ticks.push_back(d);
      }
      ASSERT_EQ(ticks.size(), 41U);
      if (row.order > right.size()) {
        EXPECT_EQ(row.readings, std::nullopt);
        EXPECT_EQ(row.ruler_cm, "");
        continue;
      }
      ASSERT_TRUE(row.readings);
      const int inner = std::min(right[row.order - 1U].front(), left[row.order - 1U].front());
      const int outer = std::max(right[row.order - 1U].back(), left[row.order - 1U].back());
      // A reading names its tick: 0.25 cm a tick.
      const auto tick_of = [&](const std::string& cm) {
        const double ticks_from_slit = std::strtod(cm.c_str(), nullptr) / 0.25;
        const auto k = static_cast<std::size_t>(ticks_from_slit + 0.5);
        char expected[16];
        std::snprintf(expected, sizeof expected, "%.2f", static_cast<double>(k) * 0.25);
        EXPECT_EQ(cm, expected);
        return k < ticks.size() ? ticks[k] : -1000;
      };
      // Beyond the ticks, the range reaches out to the band's lines' own distances, in whole
      // hundredths of a centimetre (the distance's first four decimals in metres, and one more
      // where anything follows them).
      int line_from = 100000;
      int line_to = 0;
      for (const KeyRow& line : rows) {
        if (line.filter != row.filter || line.order != row.order) continue;
        const std::string& metres = line.distance_m;
        ASSERT_EQ(metres.substr(0, 2), "0.");
        const int below = std::stoi(metres.substr(2, 4));
        line_from = std::min(line_from, below);
        line_to = std::max(line_to, below + (metres.find_first_not_of('0', 6) != std::string::npos));
      }
      const auto hundredths = [](const std::string& cm) {
        return static_cast<int>(std::lround(std::strtod(cm.c_str(), nullptr) * 100));
      };
      const int from_hundredths = hundredths(row.readings->from_cm);
      const int to_hundredths = hundredths(row.readings->to_cm);
      EXPECT_EQ(row.readings->from_hundredths_cm, from_hundredths);
      EXPECT_EQ(row.readings->to_hundredths_cm, to_hundredths);
      // The ends the ticks alone give: the tick at or nearer the slit than the inner column, the
      // tick at or beyond the outer one.
      std::size_t from_tick = 0;
      while (from_tick + 1 < ticks.size() && ticks[from_tick + 1] <= inner) ++from_tick;
      std::size_t to_tick = ticks.size() - 1;
      while (to_tick > 0 && ticks[to_tick - 1] >= outer) --to_tick;
      ASSERT_LE(ticks[from_tick], inner);
      ASSERT_GE(ticks[to_tick], outer);
      EXPECT_EQ(from_hundredths, std::min(static_cast<int>(from_tick) * 25, line_from));
      EXPECT_EQ(to_hundredths, std::max(static_cast<int>(to_tick) * 25, line_to));
      if (from_hundredths % 25 == 0) tick_of(row.readings->from_cm);
      if (to_hundredths % 25 == 0) tick_of(row.readings->to_cm);
      for (const Known& known : kKnown) {
        if (std::string(known.focal_length) == focal_length && known.filter == row.filter &&
            known.order == row.order) {
          EXPECT_EQ(row.readings->from_cm, known.from_cm);
          EXPECT_EQ(row.readings->to_cm, known.to_cm);
          ++known_seen;
        }
      }
    }
  }
  EXPECT_EQ(known_seen, 5);  // filter 2 has one line, filters 4 and 6 two
}

// A band drawn exactly over any one of the ruler's marks, on both sides, reads that mark's
// centimetres at both ends: the key takes every mark where the picture draws it (a mark read a
// column off moves the readings of the bands beside it). The marks are found here apart from the
// key, in the pixels of each filter's picture.
TEST_F(AnswerKeyTest, ABandOnAnyRulerMarkReadsThatMark) {
  const std::vector<FakeDisplay::Frame> frames = ExerciseFrames("0.3");
  ASSERT_EQ(frames.size(), 7U);
  for (std::size_t filter = 1; filter < frames.size(); ++filter) {
    SCOPED_TRACE("filter " + std::to_string(filter));
    const Framebuffer& picture = frames[filter].framebuffer;
    std::vector<int> ticks;  // distances from the slit where both sides draw a whole tick
    for (int d = 0; 325 + d < kScreenWidth && 325 - d >= 0; ++d) {
      bool tick = true;
      for (int y = 297; tick && y <= 303; ++y) {
        tick = picture.At(325 + d, y) == 15 && picture.At(325 - d, y) == 15;
      }
      if (tick) ticks.push_back(d);
    }
    ASSERT_EQ(ticks.size(), 41U);
    const PictureReading reading = ReadPicture(picture);
    for (std::size_t k = 0; k < ticks.size(); ++k) {
      SCOPED_TRACE("mark " + std::to_string(k));
      const BandColumns band{325 + ticks[k], 325 + ticks[k], 325 - ticks[k], 325 - ticks[k]};
      const std::optional<ReadingRange> range = ReadingsOf(band, reading.marks, 1);
      ASSERT_TRUE(range);
      EXPECT_EQ(range->from_hundredths_cm, static_cast<int>(k) * 25);
      EXPECT_EQ(range->to_hundredths_cm, static_cast<int>(k) * 25);
    }
  }
}

// A result as the calculator prints it ("5.778", blanks before it), in thousandths.
int Thousandths(const std::string& result) {
  const std::size_t point = result.find('.');
  return std::stoi(result.substr(0, point)) * 1000 + std::stoi(result.substr(point + 1));
}

// Over 25 focal lengths across the lens's range, every band's readings hold the distances of its
// lines and their ruler values, and the calculator's result for each, typed to 10 decimals as the
// key gives it or as the ruler reads it, lies between the two results to accept.
TEST_F(AnswerKeyTest, EveryRangeHoldsTheTrueDistanceAndTheRulerValue) {
  int bands_checked = 0;
  for (int k = 0; k < 25; ++k) {
    const std::string focal_length = "0." + std::to_string(250 + 4 * k);
    SCOPED_TRACE(focal_length);
    ASSERT_TRUE(TakeFocalLength(focal_length));
    for (const KeyRow& row : AnswerKey()) {
      if (!row.readings) continue;
      SCOPED_TRACE("filter " + std::to_string(row.filter) + " order " +
                   std::to_string(row.order) + " line " + row.wavelength_nm);
      ++bands_checked;
      const ReadingRange& range = *row.readings;
      ASSERT_TRUE(row.distance);
      ExtendedFlags flags;
      const Extended hundredths = Multiply(Widen(*row.distance), ExtendedFromInteger(10000), flags);
      EXPECT_TRUE(GreaterOrEqual(hundredths, ExtendedFromInteger(range.from_hundredths_cm)));
      EXPECT_TRUE(LessOrEqual(hundredths, ExtendedFromInteger(range.to_hundredths_cm)));
      ASSERT_FALSE(row.ruler_cm.empty());
      const int ruler = static_cast<int>(std::lround(std::strtod(row.ruler_cm.c_str(), nullptr) * 100));
      EXPECT_GE(ruler, range.from_hundredths_cm);
      EXPECT_LE(ruler, range.to_hundredths_cm);
      char ruler_metres[16];
      std::snprintf(ruler_metres, sizeof ruler_metres, "%d.%04d", ruler / 10000, ruler % 10000);
      const std::optional<Extended> from_ruler =
          CalculatorWavelength(std::to_string(row.order), ruler_metres);
      ASSERT_TRUE(from_ruler);
      for (const std::string& result : {row.calculated, CalculatorNumber(*from_ruler)}) {
        SCOPED_TRACE(result);
        EXPECT_GE(Thousandths(result), Thousandths(range.result_from));
        EXPECT_LE(Thousandths(result), Thousandths(range.result_to));
      }
    }
  }
  EXPECT_GT(bands_checked, 25 * 20);
}

// The yellow line of 577 nm at 0.3 lies at 3.49 cm on the ruler, the band's inner column on the
// 3.5 cm mark: 0.0349 typed into the calculator gives 5.778, which the key accepts.
TEST_F(AnswerKeyTest, TheYellowLineReadAtItsRulerValueIsAccepted) {
  ASSERT_TRUE(TakeFocalLength("0.3"));
  const std::vector<KeyRow> rows = AnswerKey();
  const auto yellow = std::find_if(rows.begin(), rows.end(), [](const KeyRow& row) {
    return row.filter == 5 && row.order == 1 && row.wavelength_nm == "577";
  });
  ASSERT_NE(yellow, rows.end());
  EXPECT_EQ(yellow->ruler_cm, "3.49");
  ASSERT_TRUE(yellow->readings);
  EXPECT_EQ(yellow->readings->from_cm, "3.48");
  EXPECT_EQ(CalculatorNumber(*CalculatorWavelength("1", "0.0349")), "5.778");
  EXPECT_LE(Thousandths(yellow->readings->result_from), 5778);
}

// Typed into the calculator as the student types them (in metres), the two end readings give the
// key's two results.
TEST_F(AnswerKeyTest, TheEndReadingsTypedIntoTheCalculatorGiveTheKeysResults) {
  for (const char* focal_length : kFocalLengths) {
    SCOPED_TRACE(focal_length);
    ASSERT_TRUE(TakeFocalLength(focal_length));
    for (const KeyRow& row : AnswerKey()) {
      if (!row.readings) continue;
      for (const auto& [cm, result] : {std::pair{row.readings->from_cm, row.readings->result_from},
                                       std::pair{row.readings->to_cm, row.readings->result_to}}) {
        const double metres = std::strtod(cm.c_str(), nullptr) / 100;
        char typed[16];
        std::snprintf(typed, sizeof typed, "%.4f", metres);
        SCOPED_TRACE(typed);
        const Real6 focal = FocalLength;
        FakeConsole console;
        UseFakeConsole(console);
        console.TypeLine(std::to_string(row.order));
        console.TypeLine(typed);
        console.Type("q");
        ASSERT_EQ(test::ExitCodeOf(MeasureWavelength), std::nullopt);
        const std::vector<std::string> screen = Lines(console.screen().Utf8() + "\n");
        ASSERT_EQ(screen.size(), 7U);
        EXPECT_EQ(screen[5], testing::ResultLine(result));
        EXPECT_EQ(FocalLength, focal);
      }
    }
  }
}

// Several focal lengths give one CSV, read back with Python's csv module: the header once, then
// each focal length's rows in the order given, each the same as that focal length's key alone.
TEST_F(AnswerKeyTest, SeveralFocalLengthsGiveOneCsvThatACsvReaderReads) {
  const std::vector<std::string> focal_lengths = {"0.25", "0.3", "0.35", "3e-1"};
  std::vector<std::string> arguments = focal_lengths;
  arguments.insert(arguments.begin() + 2, "--csv");
  const Finished all = RunProgram(kKeyProgram, arguments);
  ASSERT_EQ(all.exit_code, 0) << all.err;
  test::TemporaryFolder folder("grating-key-csv");
  folder.Write("key.csv", all.out);
  // Each record's fields joined by a tab, one record a line.
  const Finished read = RunHostProgram(
      "python3", {"-c",
                  "import csv, sys\n"
                  "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                  "    for record in csv.reader(f, strict=True):\n"
                  "        print('\\t'.join(record))\n",
                  (folder.path() / "key.csv").string()});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  const std::vector<std::string> records = Lines(read.out);
  ASSERT_EQ(records.size(), 1 + 30 * focal_lengths.size());
  std::string header = kCsvHeader;
  std::replace(header.begin(), header.end(), ',', '\t');
  EXPECT_EQ(records[0], header);
  for (std::size_t p = 0; p < focal_lengths.size(); ++p) {
    SCOPED_TRACE(focal_lengths[p]);
    const Finished alone = RunProgram(kKeyProgram, {focal_lengths[p], "--csv"});
    ASSERT_EQ(alone.exit_code, 0) << alone.err;
    const std::vector<std::string> alone_lines = Lines(alone.out);
    ASSERT_EQ(alone_lines.size(), 31U);
    for (std::size_t k = 1; k <= 30; ++k) {
      const std::vector<std::string> fields = Split(records[p * 30 + k], '\t');
      ASSERT_EQ(fields.size(), kCsvFields) << records[p * 30 + k];
      EXPECT_EQ(fields[0], focal_lengths[p]);
      EXPECT_EQ(fields, Split(alone_lines[k], ','));
    }
  }
}

// A focal length refused among good ones stops the run before anything is printed, naming it.
TEST_F(AnswerKeyTest, ARefusedFocalLengthAmongGoodOnesPrintsNothing) {
  struct Case {
    std::vector<std::string> arguments;
    const char* named;
  };
  const Case kCases[] = {
      {{"0.3", "0.4", "0.25"}, "\"0.4\""},
      {{"--csv", "0.25", "0.3", "0,3"}, "\"0,3\""},
      {{"0.36", "0.3"}, "\"0.36\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.named);
    const Finished run = RunProgram(kKeyProgram, c.arguments);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.find("grating-key: Некорректно задано фокусное расстояние линзы: " +
                           std::string(c.named)),
              0U)
        << run.err;
  }
}

}  // namespace
}  // namespace grating::teacher_test
