// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace grating {

// Whether the console's text goes to the screen, or is held back while a picture covers it.
enum class ConsoleText : std::uint8_t { kShown, kHidden };

// The terminal's size as the terminal reports it; the pixels are 0 when it does not say.
struct TerminalSize {
  int columns = 0;
  int rows = 0;
  int width_pixels = 0;
  int height_pixels = 0;

  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// What a picture drawn inside the terminal needs of the terminal the console runs in: the
// terminal console offers it, tests use one in memory.
class TerminalChannel {
 public:
  virtual ~TerminalChannel() = default;

  // True when both the input and the output are a terminal; only then can it show pictures.
  virtual bool IsTerminal() const = 0;
  // The size as the terminal reports it, if it does.
  virtual std::optional<TerminalSize> Size() const = 0;
  // Writes the bytes as they are (image data, mode changes). The console assumes they leave the
  // cursor where it was; after output that moves it, call Clear.
  virtual void WriteRaw(std::string_view bytes) = 0;
  // Blanks the screen and puts the cursor at the top left.
  virtual void Clear() = 0;
  // True when the break key has come, without waiting: output that takes long (a picture) looks
  // now and then and stops early, as the program is then on its way out.
  virtual bool BreakPending() = 0;
  // Writes `question` and returns at once: the terminal's replies (each whole, from its ESC to
  // its final byte, ST or BEL) are then taken out of the input as they come, between keys or
  // amid them, until `is_last` is true for one of them or `timeout` has passed from now; keys
  // stay for the console. A question asked before is forgotten: its replies that come late (a
  // terminal answers in order) are no answer to this one. Nothing is written unless IsTerminal.
  virtual void Ask(std::string_view question, std::chrono::milliseconds timeout,
                   std::function<bool(std::string_view reply)> is_last) = 0;
  // Waits until the last question is answered (its last reply has come) or its time has passed,
  // and gives its replies; empty when none was asked.
  virtual std::vector<std::string> Answers() = 0;
  // Ask, then Answers.
  std::vector<std::string> Query(std::string_view question, std::chrono::milliseconds timeout,
                                 std::function<bool(std::string_view reply)> is_last) {
    Ask(question, timeout, std::move(is_last));
    return Answers();
  }
  // Counts up each time the terminal's screen may have been overwritten by others (the program
  // was stopped and goes on): a picture is then sent again.
  virtual unsigned ScreenLostCount() const { return 0; }
  // Code page 866 text written at the cursor in the terminal's character set, also while the
  // text is hidden (a note over the picture's screen); the cursor moves as the text says.
  virtual void WriteNote(std::string_view cp866) = 0;
  // Bytes written to the terminal on every way out, after the cursor is shown again, e.g. the
  // removal of a picture still on the screen; empty for none. At most 256 bytes; a longer
  // sequence is refused (false).
  virtual bool SetRestoreSequence(std::string_view bytes) = 0;
  // While hidden, the console's text (the echo of a line typed while a picture covers the
  // screen) is not sent and the cursor stays where it is.
  virtual void SetConsoleText(ConsoleText text) = 0;
};

}  // namespace grating
