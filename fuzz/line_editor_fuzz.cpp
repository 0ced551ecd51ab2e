// SPDX-License-Identifier: MIT
// The line editor fed with random keys: it never holds more than 126 characters, and what its
// echo leaves on a screen is always exactly the text it holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console/key.h"
#include "platform/console/line_editor.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

grating::Key KeyFrom(std::uint8_t kind, std::uint8_t code) {
  using Kind = grating::Key::Kind;
  switch (kind % 8) {
    case 0: return {Kind::kExtended, code};
    case 1: return {Kind::kUnmapped, 0};
    default: return {Kind::kCharacter, code};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t i = 0;
  std::string previous;
  while (i < size) {
    const std::size_t template_length = data[i++] % 160;
    previous.assign(template_length, 'x');
    for (std::size_t k = 0; k < template_length; ++k) previous[k] = static_cast<char>('a' + k % 26);
    grating::LineEditor editor(previous);
    std::string screen;  // what the echo has left behind
    grating::LineEditor::Echo echo;
    while (i + 1 < size && !editor.done()) {
      editor.Take(KeyFrom(data[i], data[i + 1]), echo);
      i += 2;
      if (echo.erased < 0 || static_cast<std::size_t>(echo.erased) > screen.size()) {
        Fail("erased more than was echoed");
      }
      screen.resize(screen.size() - static_cast<std::size_t>(echo.erased));
      screen += echo.appended;
      if (editor.text().size() > grating::LineEditor::kMaximumLength) Fail("line too long");
      if (screen != editor.text()) Fail("echo differs from the text");
      for (char c : editor.text()) {
        if (static_cast<std::uint8_t>(c) < 0x20) Fail("control character in the line");
      }
    }
    if (i + 1 >= size) break;
  }
  return 0;
}
