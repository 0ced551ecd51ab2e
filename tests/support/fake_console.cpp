// SPDX-License-Identifier: MIT
#include "support/fake_console.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/console/console.h"
#include "platform/program_end/program_end.h"
#include "platform/terminal/key_decoder.h"

namespace grating {

// The cast keeps bytes from 0x80 up out of the negative range where char is signed: 0x80 becomes
// 128, not -128.
void FakeConsole::Type(std::string_view cp866) {
  for (char character : cp866) keys_.push_back(CharacterKey(static_cast<std::uint8_t>(character)));
}

void FakeConsole::TypeLine(std::string_view utf8) {
  // Typed as on the terminal: each character its code page 866 key, or unmapped.
  KeyDecoder decoder;
  decoder.Feed(utf8);
  // Tells the decoder that no more bytes follow, before its keys are copied.
  decoder.Timeout();
  keys_.insert(keys_.end(), decoder.keys().begin(), decoder.keys().end());
  keys_.push_back(CharacterKey('\r'));
}

void FakeConsole::Press(Key key) { keys_.push_back(key); }

Key FakeConsole::NextKey() {
  // Every call after the script has run out gives end of input again, so a reader never blocks
  // here.
  if (keys_.empty()) return kEndOfInputKey;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

bool FakeConsole::BreakPending() {
  // Looks through the whole script and takes nothing from it: a break queued behind other keys
  // already counts as pending.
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
