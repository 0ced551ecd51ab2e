// SPDX-License-Identifier: MIT
#include "platform/console/console.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/program_end/program_end.h"
#include "platform/text/cp866.h"
#include "platform_test_support.h"
#include "support/fake_console.h"

namespace grating {
namespace {

using test::ExitCodeOf;

// The console of the case that AnAttachedPictureIsPresentedThenReleasedOnEveryWayOut runs.
FakeConsole* console_for_case = nullptr;

class ConsoleTest : public testing::Test {
 protected:
  void SetUp() override { UseFakeConsole(console_); }

  FakeConsole console_;
};

TEST_F(ConsoleTest, ReadLineEchoesAndMovesToTheNextLine) {
  WriteText("Введите:"_cp866);
  WriteLineEnd();
  console_.TypeLine("0.3ф");
  EXPECT_EQ(ReadLine(255), "0.3\xE4");
  EXPECT_EQ(console_.screen().RowUtf8(0), "Введите:");
  EXPECT_EQ(console_.screen().RowUtf8(1), "0.3ф");
  EXPECT_EQ(console_.screen().cursor_row(), 2);
  EXPECT_EQ(console_.screen().cursor_column(), 0);
}

TEST_F(ConsoleTest, ReadLineGivesTheFirstCharactersAndEchoesAll) {
  console_.Type("1234567890\r");
  EXPECT_EQ(ReadLine(7), "1234567");
  EXPECT_EQ(console_.screen().Row(0), "1234567890");
  console_.Type("\r");
  EXPECT_EQ(ReadLine(0), "");
}

TEST_F(ConsoleTest, LineWrappedPastTheRightEdgeIsDeletedBack) {
  // "abc", then x typed from column 3, some of it deleted, then "ok" and Enter: the rows show
  // where the deletion left the cursor.
  struct Case {
    const char* name;
    std::size_t typed;
    std::string erase;
    std::string line;
    std::string row0;
    std::string row1;
  };
  const std::string x77(77, 'x');
  const Case kCases[] = {
      {"esc", 90, "\x1b", "ok", "abcok", ""},
      {"ctrl-a", 126, "\x01", "ok", "abcok", ""},
      {"backspaces", 90, std::string(90, '\b'), "ok", "abcok", ""},
      {"back to the start of the second row", 80, std::string(3, '\b'), x77 + "ok", "abc" + x77, "ok"},
      {"back over the wrap", 80, std::string(4, '\b'), x77.substr(1) + "ok",
       "abc" + x77.substr(1) + "o", "k"},
      {"keys past 126 ignored", 130, std::string(40, '\b'), std::string(86, 'x') + "ok", "abc" + x77,
       std::string(9, 'x') + "ok"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseFakeConsole(console_ = FakeConsole{});
    WriteText("abc");
    console_.Type(std::string(c.typed, 'x') + c.erase + "ok\r");
    EXPECT_EQ(ReadLine(255), c.line);
    EXPECT_EQ(console_.screen().Row(0), c.row0);
    EXPECT_EQ(console_.screen().Row(1), c.row1);
    EXPECT_EQ(console_.screen().Row(2), "");
  }
}

TEST_F(ConsoleTest, ReadKeyGivesZeroThenTheScanCode) {
  console_.Press(ExtendedKey(scan_code::kF1));
  console_.Type("Q");
  console_.Press(ExtendedKey(scan_code::kDown));
  console_.Press(Key{Key::Kind::kUnmapped, 0});
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 59);
  EXPECT_EQ(ReadKey(), 'Q');
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 80);
  EXPECT_EQ(ReadKey(), '?');
  EXPECT_EQ(console_.screen().Utf8(), "") << "ReadKey does not echo";
}

TEST_F(ConsoleTest, LineReadDropsTheWaitingScanCode) {
  console_.Press(ExtendedKey(scan_code::kUp));
  console_.Type("7\rb");
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadLine(255), "7");
  EXPECT_EQ(ReadKey(), 'b');
}

// The device is told before every key it is asked for whether the key belongs to a line or
// stands alone; the scan code of a function key waits for no key and is told nothing.
TEST(ConsoleWaits, EveryKeyReadTellsTheDeviceWhatItIsFor) {
  class RecordingConsole : public FakeConsole {
   public:
    void WillWaitFor(KeyWait wait) override { waits.push_back(wait); }
    std::vector<KeyWait> waits;
  };
  RecordingConsole device;
  UseFakeConsole(device);
  device.Type("7\r");
  device.Press(ExtendedKey(scan_code::kF1));
  device.Type("q");
  EXPECT_EQ(ReadLine(255), "7");
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 59);
  EXPECT_EQ(ReadKey(), 'q');
  EXPECT_EQ(device.waits, (std::vector<KeyWait>{KeyWait::kLine, KeyWait::kLine,
                                                 KeyWait::kOneKey, KeyWait::kOneKey}));
}

TEST_F(ConsoleTest, TemplateIsThePreviousLineAsTyped) {
  console_.Type("0.3125\r\x06\r\x04\x04\r\x06\r");
  EXPECT_EQ(ReadLine(3), "0.3");
  EXPECT_EQ(ReadLine(255), "0.3125") << "the template is the whole line typed, not the part given";
  EXPECT_EQ(ReadLine(255), "0.");
  EXPECT_EQ(ReadLine(255), "0.");
  EXPECT_EQ(console_.screen().Row(1), "0.3125");
  EXPECT_EQ(console_.screen().Row(3), "0.");
}

TEST_F(ConsoleTest, ClearScreenBlanksAndHomes) {
  WriteText("abc\r\ndef");
  ClearScreen();
  EXPECT_EQ(console_.screen().Utf8(), "");
  EXPECT_EQ(console_.screen().cursor_row(), 0);
  EXPECT_EQ(console_.screen().cursor_column(), 0);
}

TEST_F(ConsoleTest, BreakTypedAheadIsNoticedAtTheNextWrite) {
  WriteText("abc");
  console_.Type("12");
  console_.Press(kBreakKey);
  console_.Type("34");
  EXPECT_EQ(ExitCodeOf([] { WriteText("never"); }), 255);
  EXPECT_EQ(console_.screen().Row(0), "abc^C");
  EXPECT_EQ(console_.screen().cursor_row(), 1);
  EXPECT_EQ(console_.screen().cursor_column(), 0);
  EXPECT_EQ(console_.keys_left(), 0u) << "the input is emptied";
  EXPECT_EQ(console_.restore_count(), 1) << "the terminal is given back";
}

// An attached picture that notes each call, with what the console's screen showed at the time.
class RecordingPicture final : public PictureAttachment, public KeySource {
 public:
  explicit RecordingPicture(const FakeConsole& console) : console_(console) {}
  void Present() override { Note("present"); }
  void Release() override { Note("release"); }
  KeySource* Keys() override { return this; }
  int WaitDescriptor() override { return -1; }
  void TakeKeys(std::deque<Key>&) override {}

  const std::string& log() const { return log_; }

 private:
  void Note(const char* call) {
    log_ += std::string(call) + " [" + console_.screen().Row(0) + "] restored " +
            std::to_string(console_.restore_count()) + ";";
  }
  const FakeConsole& console_;
  std::string log_;
};

// The console shows the attached picture before each key it waits for and hands its keys to the
// device; a break, the end of the input and the program's end each release it first, before the
// "^C" and before the terminal is given back, and only once.
TEST_F(ConsoleTest, AnAttachedPictureIsPresentedThenReleasedOnEveryWayOut) {
  struct Case {
    const char* name;
    void (*end)();
    std::string log;
    int exit_code;
  };
  const Case cases[] = {
      // A break typed ahead is noticed before the picture would be shown again.
      {"break", [] { console_for_case->Press(kBreakKey); ReadKey(); },
       "present [ab] restored 0;release [ab] restored 0;", 255},
      {"end of input", [] { ReadKey(); },
       "present [ab] restored 0;present [ab] restored 0;release [ab] restored 0;", 255},
      {"program end", [] { EndProgram(0); },
       "present [ab] restored 0;release [ab] restored 0;", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConsole console;
    UseFakeConsole(console);
    console_for_case = &console;
    RecordingPicture picture(console);
    WriteText("ab");
    AttachPicture(&picture);
    EXPECT_EQ(console.key_source(), &picture);
    console.Type("k");
    EXPECT_EQ(ReadKey(), 'k');
    EXPECT_EQ(ExitCodeOf(c.end), c.exit_code);
    EXPECT_EQ(picture.log(), c.log);
    EXPECT_EQ(console.restore_count(), 1);
    EXPECT_EQ(console.key_source(), nullptr) << "the picture's keys are detached";
    EXPECT_EQ(ExitCodeOf([] { EndProgram(1); }), 1);
    EXPECT_EQ(picture.log(), c.log) << "a released picture is not released again";
  }
  console_for_case = nullptr;
}

// A resized terminal is no key: with a picture attached the console shows it again at once and
// waits on; reads without a picture go on as if nothing had come.
TEST_F(ConsoleTest, AResizeShowsThePictureAgainAndIsNoKey) {
  RecordingPicture picture(console_);
  AttachPicture(&picture);
  console_.Type("a");
  console_.Press(kResizedKey);
  console_.Type("b");
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(ReadKey(), 'b');
  EXPECT_EQ(picture.log(), "present [] restored 0;present [] restored 0;present [] restored 0;");
  AttachPicture(nullptr);

  console_.Type("1");
  console_.Press(kResizedKey);
  console_.Type("2\r");
  EXPECT_EQ(ReadLine(10), "12");
  EXPECT_EQ(console_.screen().Row(0), "12");
}

TEST_F(ConsoleTest, BreakEndsEveryRead) {
  struct Case {
    const char* name;
    void (*read)();
  };
  constexpr Case kCases[] = {
      {"read line", [] { ReadLine(255); }},
      {"wait for enter", [] { WaitForEnter(); }},
      {"read key", [] { ReadKey(); }},
      {"clear screen", [] { ClearScreen(); }},
      {"line end", [] { WriteLineEnd(); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseFakeConsole(console_ = FakeConsole{});
    console_.Type("5");
    console_.Press(kBreakKey);
    EXPECT_EQ(ExitCodeOf(c.read), 255);
    EXPECT_EQ(console_.screen().Row(0), "^C");
  }
}

TEST_F(ConsoleTest, BreakAfterTheKeysOfALine) {
  // Typed after the line was read: the line is echoed, then the next read ends.
  console_.Type("5\r");
  EXPECT_EQ(ReadLine(255), "5");
  console_.Press(kBreakKey);
  EXPECT_EQ(ExitCodeOf([] { ReadKey(); }), 255);
  EXPECT_EQ(console_.screen().Row(0), "5");
  EXPECT_EQ(console_.screen().Row(1), "^C");
}

TEST_F(ConsoleTest, BreakWhileAScanCodeWaits) {
  console_.Press(ExtendedKey(scan_code::kF1));
  EXPECT_EQ(ReadKey(), 0);
  console_.Press(kBreakKey);
  EXPECT_EQ(ExitCodeOf([] { ReadKey(); }), 255);
}

TEST_F(ConsoleTest, EndOfInputEndsLikeBreak) {
  console_.Type("12");
  EXPECT_EQ(ExitCodeOf([] { ReadLine(255); }), 255);
  EXPECT_EQ(console_.screen().Row(0), "12^C");
  EXPECT_EQ(console_.restore_count(), 1);
}

}  // namespace
}  // namespace grating
