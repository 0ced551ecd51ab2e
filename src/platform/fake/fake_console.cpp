/*
 * Feeds the program prepared keys in place of a keyboard. Typed text and single key presses join
 * the back of one queue, and each read takes from the front; an empty queue reads as end of input
 * instead of waiting. Installing the fake also makes the program's end throw ProgramEnded with the
 * exit code, so a caller can catch it and go on.
 */
#include "platform/fake/fake_console.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/program_end.h"

namespace grating {

void FakeConsole::Type(std::string_view cp866) {
  for (char character : cp866) keys_.push_back(CharacterKey(static_cast<std::uint8_t>(character)));
}

void FakeConsole::TypeLine(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    char32_t code_point = lead;
    std::size_t length = 1;
    if (lead >= 0xC0 && lead < 0xE0 && i + 1 < utf8.size()) {
      // The bytes 0xD0 0x90 give (0x10 << 6) | 0x10 = 0x410.
      code_point = ((lead & 0x1Fu) << 6) | (static_cast<std::uint8_t>(utf8[i + 1]) & 0x3Fu);
      length = 2;
    }
    const auto byte = CodePointToCp866(code_point);
    keys_.push_back(byte ? CharacterKey(*byte) : Key{Key::Kind::kUnmapped, 0});
    i += length;
  }
  keys_.push_back(CharacterKey('\r'));
}

void FakeConsole::Press(Key key) { keys_.push_back(key); }

Key FakeConsole::NextKey() {
  if (keys_.empty()) return Key{Key::Kind::kEndOfInput, 0};
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

bool FakeConsole::BreakPending() {
  // The whole queue is searched and nothing is removed, so a break counts even behind unread keys.
  return std::any_of(keys_.begin(), keys_.end(),
                     [](const Key& key) { return key.kind == Key::Kind::kBreak; });
}

namespace {

[[noreturn]] void ThrowProgramEnded(int exit_code) { throw ProgramEnded{exit_code}; }

}  // namespace

void UseFakeConsole(FakeConsole& console) {
  StartConsole(console);
  SetProgramEndHandler(ThrowProgramEnded);
}

}  // namespace grating
