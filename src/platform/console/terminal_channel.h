#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grating {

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
  // Writes `query` and collects the terminal's replies (each whole, from its ESC to its final
  // byte, ST or BEL) until `is_last` is true for one of them or `timeout` has passed. Keys typed
  // meanwhile are kept for the console. Nothing is written and nothing returned unless
  // IsTerminal.
  virtual std::vector<std::string> Query(
      std::string_view query, std::chrono::milliseconds timeout,
      const std::function<bool(std::string_view reply)>& is_last) = 0;
  // Bytes written to the terminal on every way out, after the cursor is shown again, e.g. the
  // removal of a picture still on the screen; empty for none. At most 256 bytes; a longer
  // sequence is refused (false).
  virtual bool SetRestoreSequence(std::string_view bytes) = 0;
  // While hidden, the console's text (the echo of a line typed while a picture covers the
  // screen) is not sent and the cursor stays where it is.
  virtual void SetTextHidden(bool hidden) = 0;
};

}  // namespace grating
