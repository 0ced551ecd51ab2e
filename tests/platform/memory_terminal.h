// SPDX-License-Identifier: MIT
#pragma once

// A terminal channel in memory for the in-terminal picture tests: it records what is written and
// the state the picture leaves it in, and plays a terminal of a given size that answers nothing.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console/terminal_channel.h"

namespace grating::test {

class MemoryTerminal final : public TerminalChannel {
 public:
  explicit MemoryTerminal(std::optional<TerminalSize> size) : size_(size) {}

  // What was written since the last call.
  std::string TakeOutput() { return std::exchange(output_, {}); }
  void Resize(std::optional<TerminalSize> size) { size_ = size; }
  // Text as the console would write it: nothing while hidden.
  void WriteText(std::string_view text) {
    if (!text_hidden_) output_ += text;
  }
  bool text_hidden() const { return text_hidden_; }
  const std::string& restore_sequence() const { return restore_sequence_; }

  bool IsTerminal() const override { return true; }
  std::optional<TerminalSize> Size() const override { return size_; }
  void WriteRaw(std::string_view bytes) override {
    output_ += bytes;
    if (!bytes.empty()) ++writes_;
  }
  void Clear() override { output_ += "\x1b[H\x1b[2J"; }
  // False until `writes` more writes of bytes have been made; then true (the break key typed
  // while the picture goes out).
  bool BreakPending() override { return break_after_writes_ && writes_ >= *break_after_writes_; }
  void BreakAfterWrites(std::size_t writes) { break_after_writes_ = writes_ + writes; }
  void Ask(std::string_view question, std::chrono::milliseconds,
           std::function<bool(std::string_view)>) override {
    output_ += question;
  }
  std::vector<std::string> Answers() override { return {}; }
  void WriteNote(std::string_view cp866) override { output_ += cp866; }
  unsigned ScreenLostCount() const override { return screen_lost_; }
  // The terminal's screen overwritten meanwhile (the program stopped and went on).
  void LoseScreen() { ++screen_lost_; }
  bool SetRestoreSequence(std::string_view bytes) override {
    restore_sequence_ = std::string(bytes);
    return true;
  }
  void SetConsoleText(ConsoleText text) override { text_hidden_ = text == ConsoleText::kHidden; }

 private:
  std::optional<TerminalSize> size_;
  std::string output_;
  std::string restore_sequence_;
  bool text_hidden_ = false;
  unsigned screen_lost_ = 0;
  std::size_t writes_ = 0;
  std::optional<std::size_t> break_after_writes_;
};

}  // namespace grating::test
