// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace grating {

// An 80x25 text screen of code page 866 characters, as a console shows what is written to it:
// CR and LF move the cursor, a character in the last column moves it to the next line, writing
// below the last line scrolls the screen up. The web page's console shows one; the tests' fake
// console records into one.
class TextScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  TextScreen() { Clear(); }

  void Write(std::string_view cp866);
  // Moves the cursor back over `count` characters, to the end of the line above at the left edge,
  // and blanks them.
  void EraseBack(int count);
  void Clear();

  // Row 0 is the top line; trailing blanks are dropped.
  std::string Row(int row) const;
  std::string RowUtf8(int row) const { return ToUtf8(Row(row)); }
  // Every row in UTF-8, trailing blank rows dropped, joined by line feeds.
  std::string Utf8() const;
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }

 private:
  static std::string ToUtf8(std::string_view cp866);
  void LineFeed();

  std::array<std::array<char, kColumns>, kRows> cells_{};
  int cursor_row_ = 0;
  int cursor_column_ = 0;
};

}  // namespace grating
