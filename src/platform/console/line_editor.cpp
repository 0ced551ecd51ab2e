// SPDX-License-Identifier: MIT
#include "platform/console/line_editor.h"

#include <cstdint>

namespace grating {
namespace {

constexpr std::uint8_t kCtrlA = 0x01;
constexpr std::uint8_t kCtrlD = 0x04;
constexpr std::uint8_t kCtrlF = 0x06;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kEnter = 0x0D;
constexpr std::uint8_t kCtrlS = 0x13;
constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kDelete = 0x7F;  // what most terminals send for Backspace

}  // namespace

LineEditor::LineEditor(std::string_view previous_line) : previous_(previous_line) {}

void LineEditor::Append(char character, Echo& echo) {
  // At the limit the character is dropped from both text_ and the echo, so what is on the screen
  // stays in step with the text.
  if (text_.size() >= kMaximumLength) return;
  text_ += character;
  echo.appended += character;
}

bool LineEditor::Take(Key key, Echo& echo) {
  echo = Echo{};
  if (done_ || key.kind != Key::Kind::kCharacter) return done_;
  switch (key.code) {
    case kEnter:
      done_ = true;
      break;
    case kBackspace:
    case kDelete:
    case kCtrlS:
      if (!text_.empty()) {
        text_.pop_back();
        echo.erased = 1;
      }
      break;
    case kEscape:
    case kCtrlA:
      // The count must be taken before text_ is cleared, or nothing would be erased on the screen.
      echo.erased = static_cast<int>(text_.size());
      text_.clear();
      break;
    case kCtrlD:
      // The template is read at the current length, so it lines up by column: with "0.35" as the
      // template and "1." typed, this brings back '3'.
      if (text_.size() < previous_.size()) Append(previous_[text_.size()], echo);
      break;
    case kCtrlF:
      // The length limit has to be tested here too: Append adds nothing to a full line, so a
      // longer template would keep the loop running for ever.
      while (text_.size() < previous_.size() && text_.size() < kMaximumLength) {
        Append(previous_[text_.size()], echo);
      }
      break;
    default:
      if (key.code >= 0x20 && key.code != kDelete) Append(static_cast<char>(key.code), echo);
      break;
  }
  return done_;
}

}  // namespace grating
