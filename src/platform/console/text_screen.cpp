// SPDX-License-Identifier: MIT
#include "platform/console/text_screen.h"

#include "platform/text/cp866.h"

namespace grating {

void TextScreen::Clear() {
  for (auto& row : cells_) row.fill(' ');
  cursor_row_ = 0;
  cursor_column_ = 0;
}

// The column is kept, so only a CR or a wrap returns to the left edge. On the bottom row the
// cursor stays and the rows move up instead, losing the top one.
void TextScreen::LineFeed() {
  if (cursor_row_ + 1 < kRows) {
    ++cursor_row_;
    return;
  }
  // Going from the top down copies each row before it is overwritten; the other way round, the
  // bottom row would fill the screen.
  for (int row = 1; row < kRows; ++row) cells_[row - 1] = cells_[row];
  cells_[kRows - 1].fill(' ');
}

void TextScreen::Write(std::string_view cp866) {
  for (char character : cp866) {
    switch (character) {
      case '\r':
        cursor_column_ = 0;
        break;
      case '\n':
        LineFeed();
        break;
      case '\b':
        if (cursor_column_ > 0) --cursor_column_;
        break;
      case '\a':
        break;
      default:
        cells_[cursor_row_][cursor_column_] = character;
        // The wrap comes at once after column 79, so the column is always a valid index; 80
        // characters followed by CR LF therefore leave an empty row.
        if (++cursor_column_ == kColumns) {
          cursor_column_ = 0;
          LineFeed();
        }
        break;
    }
  }
}

void TextScreen::EraseBack(int count) {
  for (int i = 0; i < count; ++i) {
    // This undoes the wrap in Write: three characters back from row 5, column 1 blanks (5,0),
    // (4,79) and (4,78).
    if (cursor_column_ > 0) {
      --cursor_column_;
    } else if (cursor_row_ > 0) {
      --cursor_row_;
      cursor_column_ = kColumns - 1;
    } else {
      return;
    }
    cells_[cursor_row_][cursor_column_] = ' ';
  }
}

std::string TextScreen::Row(int row) const {
  std::string text(cells_[row].data(), kColumns);
  const auto end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

std::string TextScreen::ToUtf8(std::string_view cp866) { return Cp866ToUtf8(cp866); }

std::string TextScreen::Utf8() const {
  // A blank screen takes this to -1 and gives empty text; blank rows above the last filled one
  // keep their line feeds.
  int last = kRows - 1;
  while (last >= 0 && Row(last).empty()) --last;
  std::string text;
  for (int row = 0; row <= last; ++row) {
    if (row > 0) text += '\n';
    text += RowUtf8(row);
  }
  return text;
}

}  // namespace grating
