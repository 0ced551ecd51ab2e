// SPDX-License-Identifier: MIT
#include "platform/console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace grating {
namespace {

// Runs a LineEditor through tables of key presses and checks the text, the done flag and the echo.
// Each case names the previous line, which serves as a template that control keys can copy from.
// The keys are built with Typed and the + operators and then taken one at a time. The echo of each
// is applied to a model of the screen line, which must match the editor's text after every key.
constexpr Key kEnter = CharacterKey(13);
constexpr Key kBackspace = CharacterKey(8);
constexpr Key kCtrlS = CharacterKey(0x13);
constexpr Key kEsc = CharacterKey(27);
constexpr Key kCtrlA = CharacterKey(1);
constexpr Key kCtrlD = CharacterKey(4);
constexpr Key kCtrlF = CharacterKey(6);

// The bytes are code page 866, not UTF-8. The cast matters for letters above 0x7F, which are
// negative where char is signed.
std::vector<Key> Typed(std::string_view cp866) {
  std::vector<Key> keys;
  for (char c : cp866) keys.push_back(CharacterKey(static_cast<std::uint8_t>(c)));
  return keys;
}

std::vector<Key> operator+(std::vector<Key> keys, const std::vector<Key>& more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}
// There is no operator for two single keys, so a list that begins with a control key starts from
// Typed("").
std::vector<Key> operator+(std::vector<Key> keys, Key key) {
  keys.push_back(key);
  return keys;
}

struct Case {
  const char* name;
  std::string previous_line;
  std::vector<Key> keys;
  std::string text;
  bool done;
};

// Copying from the template starts at the current length of the text: with "0.3125" and "12"
// typed, Ctrl-F appends "3125" and gives "123125". The text holds at most 126 characters, and keys
// beyond that are dropped, not queued: after 127 x and a backspace 125 remain, so y fits and z is
// lost.
const Case kCases[] = {
    {"typed and ended", "", Typed("0.3") + kEnter, "0.3", true},
    {"not ended without enter", "", Typed("0.3"), "0.3", false},
    {"empty line", "", {kEnter}, "", true},
    {"backspace", "", Typed("0.33") + kBackspace, "0.3", false},
    {"ctrl-s", "", Typed("0.33") + kCtrlS, "0.3", false},
    {"delete byte deletes too", "", Typed("0.33") + CharacterKey(0x7F), "0.3", false},
    {"backspace on an empty line", "", Typed("") + kBackspace + kBackspace + Typed("1"), "1", false},
    {"esc deletes all", "", Typed("12345") + kEsc + Typed("6"), "6", false},
    {"ctrl-a deletes all", "", Typed("12345") + kCtrlA, "", false},
    {"ctrl-d brings one character back", "0.3125", Typed("") + kCtrlD + kCtrlD, "0.", false},
    {"ctrl-d at the typed position", "0.3125", Typed("9") + kCtrlD, "9.", false},
    {"ctrl-d past the template", "ab", Typed("") + kCtrlD + kCtrlD + kCtrlD, "ab", false},
    {"ctrl-f brings the rest back", "0.3125", Typed("12") + kCtrlF, "123125", false},
    {"ctrl-f after backspace", "0.3125", Typed("0.4") + kBackspace + kCtrlF, "0.3125", false},
    {"ctrl-f without a template", "", Typed("7") + kCtrlF, "7", false},
    {"ctrl-f then enter", "0.3", Typed("") + kCtrlF + kEnter, "0.3", true},
    {"code page 866 letters", "", Typed("\xE4\xAE\xAA\xE3\xE1\xFF"), "\xE4\xAE\xAA\xE3\xE1\xFF", false},
    {"control keys ignored", "",
     Typed("1") + CharacterKey(9) + CharacterKey(2) + CharacterKey(0x1A) + CharacterKey(0x1F) +
         CharacterKey(0) + Typed("2"),
     "12", false},
    {"function and cursor keys ignored", "xy",
     Typed("1") + ExtendedKey(59) + ExtendedKey(72) + ExtendedKey(83) + ExtendedKey(3) + Typed("2"),
     "12", false},
    {"unmapped, break and end of input ignored", "",
     Typed("1") + Key{Key::Kind::kUnmapped, 0} + Key{Key::Kind::kBreak, 3} +
         Key{Key::Kind::kEndOfInput, 0} + Typed("2"),
     "12", false},
    {"keys after enter ignored", "", Typed("1") + kEnter + Typed("2") + kBackspace + kEsc, "1", true},
    {"at most 126 characters", "", Typed(std::string(130, 'x')), std::string(126, 'x'), false},
    {"room again after backspace", "",
     Typed(std::string(127, 'x')) + kBackspace + Typed("yz"), std::string(125, 'x') + "y", false},
    {"ctrl-f stops at 126", std::string(126, 'a'), Typed("bbbbbbbbbb") + kCtrlF,
     std::string(10, 'b') + std::string(116, 'a'), false},
    {"ctrl-d stops at 126", std::string(127, 'a'), Typed(std::string(126, 'b')) + kCtrlD,
     std::string(126, 'b'), false},
};

// Applies each key's echo to a model of the echoed line; it must always show the text.
TEST(LineEditorTest, EditsAndEchoesTheLine) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LineEditor editor(c.previous_line);
    std::string shown;
    for (const Key& key : c.keys) {
      LineEditor::Echo echo;
      echo.erased = 99;  // Take must set every field
      const bool ended = editor.Take(key, echo);
      // Without this stop, too large a count would wrap the subtraction below to a huge size. A
      // negative count turns into a huge one in the cast and is caught too.
      ASSERT_LE(static_cast<std::size_t>(echo.erased), shown.size());
      // Erasing comes before appending, as the echo is meant to be applied. Esc after "12345" must
      // report 5 erased and nothing appended.
      shown.resize(shown.size() - static_cast<std::size_t>(echo.erased));
      shown += echo.appended;
      EXPECT_EQ(shown, editor.text());
      // Take returns the state of the line, not whether this key ended it, so keys after Enter
      // still give true.
      EXPECT_EQ(ended, editor.done());
    }
    EXPECT_EQ(editor.text(), c.text);
    EXPECT_EQ(editor.done(), c.done);
  }
}

}  // namespace
}  // namespace grating
