// SPDX-License-Identifier: MIT
#pragma once

#include <deque>
#include <string_view>

#include "platform/console/console_device.h"
#include "platform/console/text_screen.h"

namespace grating {

// A console device for tests: keys come from a script, text goes to an 80x25 screen model.
// When the script runs out the input ends, which ends the program as the break key does.
class FakeConsole : public ConsoleDevice {
 public:
  // Each code page 866 byte is one character key ("\r" is Enter).
  void Type(std::string_view cp866);
  // Each UTF-8 text typed, then Enter.
  void TypeLine(std::string_view utf8);
  void Press(Key key);

  const TextScreen& screen() const { return screen_; }
  std::size_t keys_left() const { return keys_.size(); }
  int restore_count() const { return restore_count_; }
  KeySource* key_source() const { return key_source_; }

  Key NextKey() override;
  bool BreakPending() override;
  void DiscardInput() override { keys_.clear(); }
  void Write(std::string_view cp866) override { screen_.Write(cp866); }
  void EraseBack(int count) override { screen_.EraseBack(count); }
  void Clear() override { screen_.Clear(); }
  void AttachKeySource(KeySource* source) override { key_source_ = source; }
  void Restore() override { ++restore_count_; }

 private:
  std::deque<Key> keys_;
  TextScreen screen_;
  KeySource* key_source_ = nullptr;
  int restore_count_ = 0;
};

// What a test catches where the program would have ended.
struct ProgramEnded {
  int exit_code;
};

// Makes EndProgram throw ProgramEnded instead of exiting, and starts the console on `console`.
void UseFakeConsole(FakeConsole& console);

}  // namespace grating
