// SPDX-License-Identifier: MIT
#include "teacher/marking.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "optics/apparatus.h"
#include "rules/entry_text.h"
#include "rules/session_protocol.h"
#include "support/program_state.h"
#include "teacher/arguments.h"
#include "teacher_test_support.h"

namespace grating::teacher_test {
namespace {

class MarkingTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetProgramState(); }
};

// What the calculator prints for the entries at a focal length, blanks removed.
std::string Result(const char* focal_length, const char* order, const char* distance) {
  const Real6 before = FocalLength;
  EXPECT_TRUE(TakeFocalLength(focal_length));
  std::string text = CalculatorNumber(*CalculatorWavelength(order, distance));
  FocalLength = before;
  return text.substr(text.find_first_not_of(' '));
}

SessionProtocol ProtocolAt(const char* focal_length) {
  SessionProtocol protocol;
  protocol.started = "2027-01-05 10:15:02 +0300";
  protocol.student = "Иванов Иван";
  protocol.login = "ivanov";
  protocol.focal_length_entry = focal_length;
  protocol.focal_length_stored = ConvertFocalLength(focal_length)->stored;
  protocol.end = SessionEnd::kFinished;
  return protocol;
}

// Every verdict at 0.3, each row's band where it has one, and the counts of the class's table.
TEST_F(MarkingTest, EachPassGetsItsVerdictAndTheStudentTheCounts) {
  struct Case {
    const char* order;
    const char* distance;
    std::optional<std::string> result;
    PassVerdict verdict;
    std::uint16_t filter;
    std::uint16_t band_order;
    const char* range_cm;
  };
  const Case kCases[] = {
      // 3.49 cm lies in the yellow band (3.48 - 3.75) and the green one (3.25 - 3.50): the
      // student looked at the yellow filter.
      {"1", "0.0349", "5.778", PassVerdict::kAccepted, 5, 1, "3.48 - 3.75"},
      {"1", "0.0329", "5.451", PassVerdict::kAccepted, 4, 1, "3.25 - 3.50"},
      {"1", "3.01e-2", Result("0.3", "1", "3.01e-2"), PassVerdict::kAccepted, 3, 1, "3.00 - 3.25"},
      {"2", "0.0302", Result("0.3", "2", "0.0302"), PassVerdict::kWrongOrder, 3, 1, "3.00 - 3.25"},
      {"1", "0.001", Result("0.3", "1", "0.001"), PassVerdict::kOutsideRanges, 0, 0, ""},
      {"1", "0.0301", "4.999", PassVerdict::kChanged, 0, 0, ""},   // 4.992 by the calculator
      {"1", "0.03", std::nullopt, PassVerdict::kChanged, 0, 0, ""},  // a refusal put in
      {"0", "0.03", "1.000", PassVerdict::kChanged, 0, 0, ""},  // a result the calculator refuses
      {"0", "0.03", std::nullopt, PassVerdict::kRefused, 0, 0, ""},
      {"1", "0.0349", " 5.778", PassVerdict::kAccepted, 5, 1, "3.48 - 3.75"},  // as printed
  };
  SessionProtocol protocol = ProtocolAt("0.3");
  protocol.filters = {5, 3};
  for (const Case& c : kCases) protocol.passes.push_back({c.order, c.distance, c.result});
  const Real6 before = testing::Bytes(0x7F, 0x33, 0x33, 0x33, 0x33, 0x33);
  FocalLength = before;
  const MarkedProtocol marked = MarkProtocol(protocol, "a.txt");
  EXPECT_EQ(FocalLength, before);
  ASSERT_EQ(marked.passes.size(), std::size(kCases));
  for (std::size_t k = 0; k < std::size(kCases); ++k) {
    const Case& c = kCases[k];
    SCOPED_TRACE(std::string(c.order) + " " + c.distance);
    EXPECT_EQ(marked.passes[k].number, static_cast<int>(k + 1));
    EXPECT_EQ(VerdictWords(marked.passes[k].verdict), VerdictWords(c.verdict));
    EXPECT_EQ(marked.passes[k].filter, c.filter);
    EXPECT_EQ(marked.passes[k].band_order, c.band_order);
    EXPECT_EQ(marked.passes[k].range_cm, c.range_cm);
  }
  EXPECT_TRUE(marked.focal_length_follows);
  EXPECT_EQ(marked.rows_given, 8);
  EXPECT_EQ(marked.rows_accepted, 4);
  EXPECT_EQ(marked.filters_within_range, 3);
  EXPECT_EQ(marked.refusals, 1);
  EXPECT_EQ(marked.changed, 3);

  // Without the yellow filter looked at, 3.49 cm goes to the first band that holds it.
  protocol.filters = {};
  EXPECT_EQ(MarkProtocol(protocol, "a.txt").passes[0].filter, 4);
}

// The same distance is marked against the key of each protocol's own focal length: 2.91 cm is
// the yellow line's at 0.25 and lies in the violet band at 0.35; 4.07 cm is the yellow line's at
// 0.35 and lies in the violet band of order 2 at 0.25.
TEST_F(MarkingTest, EachProtocolIsMarkedAtItsOwnFocalLength) {
  struct Case {
    const char* focal_length;
    const char* distance;
    PassVerdict verdict;
    std::uint16_t filter;
    std::vector<std::uint16_t> looked_at;
  };
  const Case kCases[] = {
      {"0.25", "0.0291", PassVerdict::kAccepted, 5, {5}},
      {"0.25", "0.0291", PassVerdict::kAccepted, 4, {}},  // the green band holds it too
      {"0.35", "0.0291", PassVerdict::kAccepted, 1, {5}},
      {"0.35", "0.0407", PassVerdict::kAccepted, 5, {5}},
      {"0.25", "0.0407", PassVerdict::kWrongOrder, 1, {5}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.focal_length) + " " + c.distance);
    SessionProtocol protocol = ProtocolAt(c.focal_length);
    protocol.filters = c.looked_at;
    protocol.passes.push_back({"1", c.distance, Result(c.focal_length, "1", c.distance)});
    const MarkedProtocol marked = MarkProtocol(protocol, "b.txt");
    ASSERT_EQ(marked.passes.size(), 1U);
    EXPECT_EQ(VerdictWords(marked.passes[0].verdict), VerdictWords(c.verdict));
    EXPECT_EQ(marked.passes[0].filter, c.filter);
  }
}

// A stored focal length that does not follow from the one typed is flagged, and the rows are
// marked with the stored one; without one every result counts as changed.
TEST_F(MarkingTest, AFocalLengthThatDoesNotFollowIsFlagged) {
  SessionProtocol protocol = ProtocolAt("0.3");
  protocol.focal_length_entry = "0.31";
  protocol.passes.push_back({"1", "0.0349", "5.778"});
  MarkedProtocol marked = MarkProtocol(protocol, "c.txt");
  EXPECT_FALSE(marked.focal_length_follows);
  EXPECT_EQ(marked.passes[0].verdict, PassVerdict::kAccepted);

  protocol.focal_length_stored.reset();
  protocol.focal_length_entry.reset();
  protocol.passes.push_back({"0", "1", std::nullopt});
  marked = MarkProtocol(protocol, "c.txt");
  EXPECT_FALSE(marked.focal_length_follows);
  EXPECT_EQ(marked.passes[0].verdict, PassVerdict::kChanged);
  EXPECT_EQ(marked.passes[1].verdict, PassVerdict::kRefused);
}

// The class's table holds numbers as numbers (their text as shown beside), the rest as text; its
// CSV quotes what needs it.
TEST_F(MarkingTest, TheClassTableHoldsNumbersAsNumbers) {
  SessionProtocol protocol = ProtocolAt("0.3");
  protocol.student = "Иванов, \"Ваня\"";
  protocol.passes.push_back({"1", "0.0349", "5.778"});
  protocol.passes.push_back({"0", "0", std::nullopt});
  const std::vector<MarkedProtocol> marked = {MarkProtocol(protocol, "d.txt")};
  const Table table = ClassTable(marked);
  ASSERT_EQ(table.rows.size(), 1U);
  ASSERT_EQ(table.rows[0].size(), table.columns.size());
  std::vector<std::string> numbers;
  for (std::size_t k = 0; k < table.columns.size(); ++k) {
    if (table.rows[0][k].number) numbers.push_back(table.columns[k].csv_name);
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"protocol", "focal_stored_m", "rows_accepted",
                                               "rows_given", "filters_within_range", "refusals",
                                               "changed"}));
  const auto cell = [&](const char* name) {
    for (std::size_t k = 0; k < table.columns.size(); ++k) {
      if (table.columns[k].csv_name == name) return table.rows[0][k];
    }
    return TableCell{};
  };
  EXPECT_EQ(cell("rows_accepted").number, 1.0);
  EXPECT_EQ(cell("refusals").number, 1.0);
  EXPECT_EQ(cell("focal_stored_m").text, "0.3000000000001819");
  EXPECT_DOUBLE_EQ(*cell("focal_stored_m").number, 0.3000000000001819);
  EXPECT_EQ(TableCsv(table),
            "protocol,file,student,login,focal_m,focal_stored_m,focal_follows,rows_accepted,"
            "rows_given,filters_within_range,refusals,changed,ended\n"
            "1,d.txt,\"Иванов, \"\"Ваня\"\"\",ivanov,0.3,0.3000000000001819,да,1,1,1,1,0,"
            "работа завершена\n");
  const Table passes = PassTable(marked);
  ASSERT_EQ(passes.rows.size(), 2U);
  ASSERT_EQ(passes.columns[5].csv_name, "result_1e-7m");
  EXPECT_EQ(passes.rows[0][5].number, 5.778);
  EXPECT_FALSE(passes.rows[1][5].number);
}

// A protocol's student is found in the roster by the name without the blanks and tabs around
// it, byte for byte, and the verdict compares the stored value with the one the roster's text
// is stored as: "0.3" typed is the roster's "0.300".
TEST_F(MarkingTest, TheRosterFindsTheStudentExactlyAndComparesTheStoredValue) {
  const std::vector<RosterEntry> roster = {
      {"Иванов Иван", "0.300"}, {"Ёлкина Анна", "0.287"}, {"Петров Пётр", "0.250"}};
  struct Case {
    const char* student;
    const char* focal_length;  // typed; none stored when empty
    RosterVerdict verdict;
    const char* roster_value;
  };
  const Case kCases[] = {
      {"Иванов Иван", "0.3", RosterVerdict::kOwn, "0.300"},
      {" \tИванов Иван  ", "0.300", RosterVerdict::kOwn, "0.300"},
      {"Ёлкина Анна", "0.287", RosterVerdict::kOwn, "0.287"},
      {"Ёлкина Анна", "0.2870", RosterVerdict::kOwn, "0.287"},
      {"Ёлкина Анна", "0.288", RosterVerdict::kOther, "0.287"},
      {"Петров Пётр", "0.3", RosterVerdict::kOther, "0.250"},  // Ivanov's
      {"Петров Пётр", "", RosterVerdict::kOther, "0.250"},
      {"Елкина Анна", "0.287", RosterVerdict::kNotListed, ""},
      {"иванов иван", "0.3", RosterVerdict::kNotListed, ""},
      {"Иванов  Иван", "0.3", RosterVerdict::kNotListed, ""},
      {"Иванов", "0.3", RosterVerdict::kNotListed, ""},
      {"", "0.3", RosterVerdict::kNotListed, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("[") + c.student + "] " + c.focal_length);
    SessionProtocol protocol = ProtocolAt("0.3");
    protocol.student = c.student;
    if (*c.focal_length == '\0') {
      protocol.focal_length_entry.reset();
      protocol.focal_length_stored.reset();
    } else {
      protocol.focal_length_entry = c.focal_length;
      protocol.focal_length_stored = ConvertFocalLength(c.focal_length)->stored;
    }
    const RosterCheck check = CheckRoster(protocol, roster);
    EXPECT_EQ(RosterVerdictWords(check.verdict), RosterVerdictWords(c.verdict));
    EXPECT_EQ(check.focal_length, c.roster_value);
  }

  // The class's table then has the roster's two columns, the value a number.
  std::vector<MarkedProtocol> marked = {MarkProtocol(ProtocolAt("0.3"), "e.txt"),
                                        MarkProtocol(ProtocolAt("0.25"), "f.txt")};
  marked[0].roster = CheckRoster(marked[0].protocol, roster);
  marked[1].protocol.student = "Сидоров";
  marked[1].roster = CheckRoster(marked[1].protocol, roster);
  const Table table = ClassTable(marked);
  ASSERT_GE(table.columns.size(), 2U);
  EXPECT_EQ(table.columns[table.columns.size() - 2].csv_name, "roster_focal_m");
  EXPECT_EQ(table.columns.back().csv_name, "roster_own");
  ASSERT_EQ(table.rows.size(), 2U);
  EXPECT_EQ(table.rows[0][table.columns.size() - 2].number, 0.3);
  EXPECT_EQ(table.rows[0].back().text, "да");
  EXPECT_FALSE(table.rows[1][table.columns.size() - 2].number);
  EXPECT_EQ(table.rows[1].back().text, "не из списка");
  // Without a roster the table is as it always was.
  for (MarkedProtocol& one : marked) one.roster.reset();
  EXPECT_EQ(ClassTable(marked).columns.back().csv_name, "ended");
}

}  // namespace
}  // namespace grating::teacher_test
