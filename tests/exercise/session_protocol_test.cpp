// SPDX-License-Identifier: MIT
#include "rules/session_protocol.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dialog_test_support.h"
#include "exercise/stage_sequence.h"
#include "platform/console/console.h"
#include "platform/program_end/program_end.h"

namespace grating::testing {
namespace {

// A session of the exercise on the fake console and display, recorded into a protocol.
class SessionProtocolTest : public PictureDialogTest {
 protected:
  // The base set-up runs first, then the recorder gets the address of a fixture member. The
  // protocol therefore has to outlive the session run by Run, and since GoogleTest builds a new
  // fixture for each test, no test sees the entries of another.
  void SetUp() override {
    PictureDialogTest::SetUp();
    RecordInto(&protocol_);
  }

  // Static, so that it can be handed to Run as a plain function. The 0 that Run returns comes from
  // EndProgram here; a session whose keys run out earlier returns 255 instead.
  static void Program() {
    ClearScreen();
    RunExercise();
    EndProgram(0);
  }

  SessionProtocol protocol_;
};

// Refused entries leave no trace but in the calculator, where each pass counts, the refusals too.
TEST_F(SessionProtocolTest, RecordsTheFocalLengthTheFiltersAndEveryCalculatorPass) {
  // The x after a refusal or a question is a key that goes on, q leaves the loop, and an empty
  // line closes a picture. The queue has to match the dialog key for key: one too many or too few
  // shifts all later entries.
  console().TypeLine("0.5");  // refused
  console().Type("x");
  console().TypeLine("3e-1");
  console().TypeLine("");
  console().TypeLine("7");  // refused
  console().Type("x");
  console().TypeLine("5");
  console().TypeLine("");
  console().Type("x");
  console().TypeLine("2");
  console().TypeLine("");
  console().Type("q");
  console().TypeLine("1");
  console().TypeLine("0.0349");
  console().Type("x");
  console().TypeLine("0");
  console().TypeLine("0.03");
  console().TypeLine("2");
  console().TypeLine("0.0701");
  console().Type("q");
  EXPECT_EQ(Run(Program), 0);

  ASSERT_TRUE(protocol_.focal_length_entry);
  // The entry is kept as it was typed, "3e-1" and not "0.3", while the stored value is the number
  // that was made of it.
  EXPECT_EQ(*protocol_.focal_length_entry, "3e-1");
  EXPECT_EQ(protocol_.focal_length_stored, kNearest0_3);
  // The refused 7 is missing, and the accepted filters stand in the order they were entered.
  EXPECT_EQ(protocol_.filters, (std::vector<std::uint16_t>{5, 2}));
  ASSERT_EQ(protocol_.passes.size(), 3U);
  EXPECT_EQ(protocol_.passes[0].order_entry, "1");
  EXPECT_EQ(protocol_.passes[0].distance_entry, "0.0349");
  EXPECT_EQ(protocol_.passes[0].result, "5.778");
  EXPECT_EQ(protocol_.passes[1].order_entry, "0");
  // A refused pass still takes its place in the list, with its entries but no result; here that is
  // order 0 with distance 0.03.
  EXPECT_EQ(protocol_.passes[1].result, std::nullopt);
  EXPECT_EQ(protocol_.passes[2].result, "5.688");
  // Each result is what the screen showed.
  EXPECT_NE(Screen().find(ResultLine("5.688")), std::string::npos) << Screen();
}

// The keys end in the middle of a pass: what was complete is kept, the unfinished pass is not.
TEST_F(SessionProtocolTest, ABrokenOffSessionKeepsWhatWasComplete) {
  console().TypeLine("0.3");
  console().TypeLine("");
  console().TypeLine("4");
  console().TypeLine("");
  console().Type("q");
  console().TypeLine("1");
  console().TypeLine("0.0329");
  console().Type("x");
  // The second pass gets its order but never a distance, so it must not appear in the list.
  console().TypeLine("2");
  // Running out of keys ends the session with 255, before Program reaches its EndProgram(0).
  EXPECT_EQ(Run(Program), 255);
  EXPECT_EQ(protocol_.filters, (std::vector<std::uint16_t>{4}));
  ASSERT_EQ(protocol_.passes.size(), 1U);
  EXPECT_EQ(protocol_.passes[0].result, "5.451");
}

SessionProtocol Sample() {
  SessionProtocol protocol;
  protocol.started = "2027-01-05 10:15:02 +0300";
  protocol.student = "Иванов Иван";
  protocol.login = "ivanov";
  protocol.focal_length_entry = "0.3";
  protocol.focal_length_stored = kNearest0_3;
  protocol.filters = {5, 3};
  protocol.passes = {{"1", "0.0349", "5.778"}, {"0", "0.03", std::nullopt}};
  protocol.ended = "2027-01-05 10:31:40 +0300";
  protocol.end = SessionEnd::kFinished;
  protocol.exit_code = 0;
  return protocol;
}

TEST(SessionProtocolText, IsTheDocumentedText) {
  EXPECT_EQ(FormatProtocol(Sample()),
            "Протокол работы: длина волны света по дифракционной решётке\n"
            "Версия: 1\n"
            "Начало: 2027-01-05 10:15:02 +0300\n"
            "Студент: \"Иванов Иван\"\n"
            "Учётная запись: \"ivanov\"\n"
            "Фокусное расстояние, введено: \"0.3\"\n"
            "Фокусное расстояние, хранится: 0.300000000000 м (7F 9A 99 99 99 19)\n"
            "Светофильтр: 5\n"
            "Светофильтр: 3\n"
            "Расчёт 1: порядок \"1\", расстояние \"0.0349\", длина волны \"5.778\"\n"
            "Расчёт 2: порядок \"0\", расстояние \"0.03\", отказ\n"
            "Конец: 2027-01-05 10:31:40 +0300, код выхода 0, работа завершена\n");
}

bool SameProtocol(const SessionProtocol& a, const SessionProtocol& b) {
  const auto same_passes = [&] {
    // The sizes are compared first, which keeps the index within both lists.
    if (a.passes.size() != b.passes.size()) return false;
    for (std::size_t k = 0; k < a.passes.size(); ++k) {
      if (a.passes[k].order_entry != b.passes[k].order_entry ||
          a.passes[k].distance_entry != b.passes[k].distance_entry ||
          a.passes[k].result != b.passes[k].result) {
        return false;
      }
    }
    return true;
  };
  return a.started == b.started && a.student == b.student && a.login == b.login &&
         a.focal_length_entry == b.focal_length_entry &&
         a.focal_length_stored == b.focal_length_stored && a.filters == b.filters &&
         same_passes() && a.ended == b.ended && a.end == b.end && a.exit_code == b.exit_code;
}

// Whatever was typed (quotes, backslashes, control characters, Cyrillic letters in code page
// 866) or given as the name comes back as it was; so does every way a session ends.
TEST(SessionProtocolText, ReadsBackWhatItWrote) {
  SessionProtocol awkward = Sample();
  awkward.student = "O'Brien \"Шон\" \\ \t";
  awkward.focal_length_entry = std::string("0.3\"\\\x01\x7f\xa0\xef\xff", 9);
  // The distance entry contains the very text that separates two fields, closing quote included,
  // so a reader that looks for the separator without heeding escapes would split the line in the
  // wrong place.
  awkward.passes.push_back({"\x1b[A", ", расстояние \"", std::nullopt});
  // Empty entries must come back as empty, beside a result that is present.
  awkward.passes.push_back({"", "", "10.712"});
  for (const SessionEnd end : {SessionEnd::kFinished, SessionEnd::kBreak, SessionEnd::kEndOfInput,
                               SessionEnd::kDisplayLost, SessionEnd::kFault}) {
    awkward.end = end;
    // The code is derived from the end so that it varies with it; it need not be one the program
    // returns for that end.
    awkward.exit_code = static_cast<int>(end) * 100;
    const std::string text = FormatProtocol(awkward);
    SCOPED_TRACE(text);
    const ProtocolReading reading = ReadProtocol(text);
    ASSERT_TRUE(reading.protocol) << "line " << reading.bad_line;
    EXPECT_TRUE(SameProtocol(*reading.protocol, awkward));
  }
  // A protocol that ended before the focal length was taken.
  SessionProtocol early;
  // Everything not set here keeps its default and must come back so, the absent focal length and
  // the empty lists too. The start is plain text to the reader: "x" is accepted.
  early.started = "x";
  early.end = SessionEnd::kBreak;
  early.exit_code = 255;
  const ProtocolReading reading = ReadProtocol(FormatProtocol(early));
  ASSERT_TRUE(reading.protocol);
  EXPECT_TRUE(SameProtocol(*reading.protocol, early));
}

// Remarks and blank lines are skipped and CR LF line ends taken; anything else not as written is
// refused with its line number.
TEST(SessionProtocolText, RefusesALineItDoesNotWriteByItsNumber) {
  const std::string good = FormatProtocol(Sample());
  {
    std::string annotated = good;
    // The first line break ends the remark and the second makes the blank line, both in the middle
    // of the protocol.
    annotated.insert(annotated.find("Светофильтр: 5"), "# просмотрено\n\n");
    const ProtocolReading reading = ReadProtocol(annotated);
    ASSERT_TRUE(reading.protocol);
    EXPECT_TRUE(SameProtocol(*reading.protocol, Sample()));
    std::string crlf;
    for (const char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(ReadProtocol(crlf).protocol);
  }
  struct Case {
    std::string from;
    std::string to;
    int bad_line;
  };
  const Case kCases[] = {
      {"Протокол работы", "Протокол", 1},
      {"Версия: 1", "Версия: 2", 2},
      {"Светофильтр: 3", "Светофильтр: 7", 9},
      {"Расчёт 2:", "Расчёт 3:", 11},                      // numbered out of turn
      {"длина волны \"5.778\"", "длина волны 5.778", 10},   // not quoted
      {"(7F 9A 99 99 99 19)", "(7F 9A 99 99 99)", 7},
      {"\"ivanov\"", "\"ivanov", 5},
      {"\"0.3\"", "\"0.3\\q\"", 6},                         // an escape it does not write
      {", работа завершена", ", сбой", 12},
      {"Конец:", "Итог:", 12},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.to);
    // Each case starts from a fresh copy, so the reported line can come from one change alone.
    std::string text = good;
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    // Offset and length are both in bytes, so the Cyrillic text is replaced whole. The check above
    // is needed because replace throws when given npos.
    text.replace(at, c.from.size(), c.to);
    const ProtocolReading reading = ReadProtocol(text);
    EXPECT_FALSE(reading.protocol);
    EXPECT_EQ(reading.bad_line, c.bad_line);
  }
}

}  // namespace
}  // namespace grating::testing
