// SPDX-License-Identifier: MIT
#include "support/virtual_terminal.h"

#include <algorithm>

#include "platform/text/cp866.h"

namespace grating::e2e {
namespace {

// Shown in place of malformed UTF-8, so that bad output leaves a visible mark in the screen model
// instead of vanishing.
constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

// Both sizes must be at least 1: Print indexes cells_ without a check, and MoveTo clamps to
// 0..size-1.
VirtualTerminal::VirtualTerminal(int columns, int rows)
    : columns_(columns), rows_(rows), cells_(rows, std::u32string(columns, U' ')) {}

// A byte-by-byte state machine. The state, the partial sequence and the partial character are
// members, so a sequence or character split between two calls continues where it stopped.
void VirtualTerminal::Feed(std::string_view bytes) {
  for (char raw : bytes) {
    const auto byte = static_cast<unsigned char>(raw);
    switch (state_) {
      case State::kGround:
        if (continuation_left_ > 0) {
          if ((byte & 0xC0) == 0x80) {
            code_point_ = (code_point_ << 6) | (byte & 0x3F);
            if (--continuation_left_ == 0) Print(code_point_);
            continue;
          }
          // The character was cut short. The current byte is not part of it and is handled below
          // as a fresh one, so an ESC here still starts a sequence.
          continuation_left_ = 0;
          Print(kReplacement);
        }
        if (byte == 0x1B) {
          state_ = State::kEscape;
          sequence_.assign(1, static_cast<char>(byte));
        } else if (byte < 0x20 || byte == 0x7F) {
          Control(byte);
        } else if (byte < 0x80) {
          Print(byte);
        } else if (byte >= 0xC2 && byte <= 0xDF) {
          // The lead byte gives the top bits and each continuation byte adds six: for C3 A9, 0xC3
          // & 0x1F is 3, and 3 << 6 | 0x29 is U+00E9.
          code_point_ = byte & 0x1F;
          continuation_left_ = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
          code_point_ = byte & 0x0F;
          continuation_left_ = 2;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
          code_point_ = byte & 0x07;
          continuation_left_ = 3;
        } else {
          // Continuation bytes without a lead, C0 and C1 (which could only start overlong forms),
          // and F5 and above (beyond U+10FFFF).
          Print(kReplacement);
        }
        break;
      case State::kEscape:
        sequence_ += static_cast<char>(byte);
        if (byte == '[') {
          state_ = State::kCsi;
        } else if (byte == ']' || byte == 'P' || byte == '_' || byte == 'X' || byte == '^') {
          state_ = State::kString;
        } else if (byte >= 0x20 && byte <= 0x2F) {
          // An intermediate byte (ESC ( B and the like): the next byte ends the sequence.
        } else {
          state_ = State::kGround;
          // Only a bare ESC and one byte is acted on. ESC ( B has three bytes by now, so its B is
          // dropped rather than read as a command.
          if (sequence_.size() == 2) EscapeFinal(static_cast<char>(byte));
        }
        break;
      case State::kCsi:
        if (byte >= 0x40 && byte <= 0x7E) {
          state_ = State::kGround;
          // The final byte is passed on its own and not added to sequence_, which CsiFinal parses
          // as parameters alone.
          CsiFinal(static_cast<char>(byte));
        } else if (byte < 0x20) {
          // A control character inside a sequence takes effect at once and the sequence goes on
          // after it.
          Control(byte);
        } else {
          sequence_ += static_cast<char>(byte);
        }
        break;
      case State::kString:
        sequence_ += static_cast<char>(byte);
        if (byte == 0x07) {
          control_strings_.push_back(sequence_);
          state_ = State::kGround;
        } else if (byte == 0x1B) {
          // ESC is the first half of the terminator ESC \; the next byte completes it.
          state_ = State::kStringEscape;
        }
        break;
      case State::kStringEscape:
        sequence_ += static_cast<char>(byte);
        control_strings_.push_back(sequence_);
        state_ = State::kGround;
        break;
    }
  }
}

void VirtualTerminal::Resize(int columns, int rows) {
  // Added rows get the new width here; the rows that were already there are cut or widened by the
  // loop.
  cells_.resize(static_cast<std::size_t>(rows), std::u32string(columns, U' '));
  for (auto& row : cells_) row.resize(static_cast<std::size_t>(columns), U' ');
  columns_ = columns;
  rows_ = rows;
  // Must follow the new sizes, since MoveTo clamps to them. The saved cursor needs no such care:
  // it is clamped when it is restored.
  MoveTo(row_, column_);
}

void VirtualTerminal::Print(char32_t character) {
  // The wrap put off by the last column happens now. With 80 columns the 80th character leaves the
  // cursor in column 79, and only the 81st moves to the next row, so a full line followed by CR LF
  // leaves no blank row.
  if (wrap_pending_) {
    wrap_pending_ = false;
    column_ = 0;
    LineFeed();
  }
  cells_[row_][column_] = character;
  if (column_ == columns_ - 1) {
    wrap_pending_ = true;
  } else {
    ++column_;
  }
}

void VirtualTerminal::Control(char32_t character) {
  switch (character) {
    case '\r':
      column_ = 0;
      wrap_pending_ = false;
      break;
    case '\n':
    case '\v':
    case '\f':
      // Only the row changes; returning to column 0 takes a CR.
      LineFeed();
      wrap_pending_ = false;
      break;
    case '\b':
      // From a pending wrap the cursor goes to the column before the last, as in xterm.
      if (wrap_pending_) {
        wrap_pending_ = false;
        column_ = std::max(0, columns_ - 2);
      } else if (column_ > 0) {
        --column_;
      }
      break;
    case '\t':
      // Tab stops stand every 8 columns: column 3 goes to 8, and 8 to 16. With 80 columns, 75
      // would give 80 and is held at 79.
      column_ = std::min((column_ / 8 + 1) * 8, columns_ - 1);
      wrap_pending_ = false;
      break;
    default:
      break;
  }
}

void VirtualTerminal::EscapeFinal(char byte) {
  switch (byte) {
    case '7':
      saved_row_ = row_;
      saved_column_ = column_;
      break;
    case '8': MoveTo(saved_row_, saved_column_); break;
    case 'D': LineFeed(); break;
    case 'E':
      LineFeed();
      MoveTo(row_, 0);
      break;
    case 'M': ReverseLineFeed(); break;
    case 'c':
      // Clears the screen and the cursor; the saved position, pending answers and collected
      // control strings stay.
      for (auto& row : cells_) row.assign(columns_, U' ');
      MoveTo(0, 0);
      cursor_visible_ = true;
      break;
    default: break;
  }
}

int VirtualTerminal::Parameter(std::size_t index, int fallback) const {
  // An omitted parameter is stored as -1, and 0 counts as omitted too, so ESC [ 0 A moves up one
  // row like ESC [ A.
  if (index >= parameters_.size() || parameters_[index] <= 0) return fallback;
  return parameters_[index];
}

void VirtualTerminal::CsiFinal(char final_byte) {
  // sequence_ holds ESC [ and the parameter bytes.
  const std::string_view body = std::string_view(sequence_).substr(2);
  // The characters from < to ? mark private sequences; 0 means there was none.
  private_marker_ = !body.empty() && body.front() >= '<' && body.front() <= '?' ? body.front() : 0;
  parameters_.clear();
  bool intermediate = false;
  // -1 means no digit seen yet: ESC [ ; 5 H gives -1 and 5, thus row 1, column 5.
  int value = -1;
  for (char c : body.substr(private_marker_ != 0 ? 1 : 0)) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      // The cap keeps a long run of digits from overflowing the int.
      value = std::min(value, 100000);
    } else if (c == ';' || c == ':') {
      parameters_.push_back(value);
      value = -1;
    } else {
      intermediate = true;
    }
  }
  // The last parameter has no separator after it, so it is added here; the list is never empty.
  parameters_.push_back(value);
  // An intermediate byte makes it a different command, even when the final byte is one handled
  // below.
  if (intermediate) return;

  const int n = Parameter(0, 1);
  if (private_marker_ == '?') {
    if (final_byte == 'h' || final_byte == 'l') {
      // One sequence may set several modes, as in ESC [ ? 1 ; 25 h.
      for (int mode : parameters_) {
        if (mode == 25) cursor_visible_ = final_byte == 'h';
      }
    }
    return;
  }
  // Queries such as ESC [ > c must not get the answer meant for ESC [ c.
  if (private_marker_ != 0) return;
  switch (final_byte) {
    case 'A': MoveTo(row_ - n, column_); break;
    case 'B': MoveTo(row_ + n, column_); break;
    case 'C': MoveTo(row_, column_ + n); break;
    case 'D': MoveTo(row_, column_ - n); break;
    case 'E': MoveTo(row_ + n, 0); break;
    case 'F': MoveTo(row_ - n, 0); break;
    case 'G': MoveTo(row_, n - 1); break;
    case 'd': MoveTo(n - 1, column_); break;
    case 'H':
    // Positions are counted from 1 in the sequence and from 0 here: ESC [ 3 ; 10 H goes to row 2,
    // column 9.
    case 'f': MoveTo(Parameter(0, 1) - 1, Parameter(1, 1) - 1); break;
    case 'J': {
      const int mode = Parameter(0, 0);
      if (mode == 0) {
        EraseCells(row_, column_, columns_);
        for (int r = row_ + 1; r < rows_; ++r) EraseCells(r, 0, columns_);
      } else if (mode == 1) {
        for (int r = 0; r < row_; ++r) EraseCells(r, 0, columns_);
        // The cell under the cursor is erased too, hence the + 1.
        EraseCells(row_, 0, column_ + 1);
      } else {
        for (int r = 0; r < rows_; ++r) EraseCells(r, 0, columns_);
      }
      break;
    }
    case 'K': {
      const int mode = Parameter(0, 0);
      if (mode == 0) EraseCells(row_, column_, columns_);
      if (mode == 1) EraseCells(row_, 0, column_ + 1);
      if (mode == 2) EraseCells(row_, 0, columns_);
      break;
    }
    case 's':
      saved_row_ = row_;
      saved_column_ = column_;
      break;
    case 'u': MoveTo(saved_row_, saved_column_); break;
    case 'c':
      if (Parameter(0, 0) == 0) answers_ += device_attributes_;
      break;
    case 'n':
      if (Parameter(0, 0) == 5) answers_ += "\x1b[0n";
      if (Parameter(0, 0) == 6) {
        // Back to counting from 1. While a wrap is pending this reports the last column.
        answers_ += "\x1b[" + std::to_string(row_ + 1) + ";" + std::to_string(column_ + 1) + "R";
      }
      break;
    case 't':
      if (Parameter(0, 0) == 18) {
        answers_ += "\x1b[8;" + std::to_string(rows_) + ";" + std::to_string(columns_) + "t";
      }
      if (Parameter(0, 0) == 14 && width_pixels_ > 0) {
        answers_ += "\x1b[4;" + std::to_string(height_pixels_) + ";" +
                    std::to_string(width_pixels_) + "t";
      }
      break;
    default: break;
  }
}

// Clamps instead of scrolling, so ESC [ 999 B stops at the bottom row. Also drops a pending wrap,
// so the next character lands at the new position.
void VirtualTerminal::MoveTo(int row, int column) {
  row_ = std::clamp(row, 0, rows_ - 1);
  column_ = std::clamp(column, 0, columns_ - 1);
  wrap_pending_ = false;
}

void VirtualTerminal::LineFeed() {
  if (row_ + 1 < rows_) {
    ++row_;
    return;
  }
  // On the bottom row the whole screen scrolls: the top row is lost and the cursor stays in place.
  cells_.erase(cells_.begin());
  cells_.emplace_back(columns_, U' ');
}

void VirtualTerminal::ReverseLineFeed() {
  wrap_pending_ = false;
  if (row_ > 0) {
    --row_;
    return;
  }
  // The mirror of LineFeed: at the top, the bottom row is lost and a blank one comes in above.
  cells_.pop_back();
  cells_.insert(cells_.begin(), std::u32string(columns_, U' '));
}

void VirtualTerminal::EraseCells(int row, int from, int to) {
  for (int c = std::max(0, from); c < std::min(to, columns_); ++c) cells_[row][c] = U' ';
}

std::string VirtualTerminal::Row(int row) const {
  std::u32string cells = cells_[row];
  // A blank row gives npos and becomes an empty string, which Text relies on to find the last used
  // row.
  const auto end = cells.find_last_not_of(U' ');
  cells.resize(end == std::u32string::npos ? 0 : end + 1);
  std::string text;
  for (char32_t c : cells) AppendUtf8(text, c);
  return text;
}

std::string VirtualTerminal::Text() const {
  int last = rows_ - 1;
  while (last >= 0 && Row(last).empty()) --last;
  std::string text;
  for (int row = 0; row <= last; ++row) {
    if (row > 0) text += '\n';
    text += Row(row);
  }
  return text;
}

bool VirtualTerminal::Contains(std::string_view utf8) const {
  for (int row = 0; row < rows_; ++row) {
    // Rows are searched one by one, so text that wrapped onto the next row is not found whole, and
    // spaces at its end match only where something follows them in the row.
    if (Row(row).find(utf8) != std::string::npos) return true;
  }
  return false;
}

std::string VirtualTerminal::TakeAnswers() {
  std::string answers;
  // The swap empties answers_, so each answer is handed out once.
  answers.swap(answers_);
  return answers;
}

}  // namespace grating::e2e
