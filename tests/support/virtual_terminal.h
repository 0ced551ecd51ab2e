// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace grating::e2e {

// A small model of a terminal screen, fed with what a program writes. It understands UTF-8
// (every character one cell wide), CR, LF, BS, TAB, the wrap at the right edge as xterm does it
// (a character in the last column leaves the cursor there until the next character), scrolling
// at the bottom, and the sequences
//   ESC [ n A / B / C / D / E / F / G / d, ESC [ r ; c H (and f)   cursor moves
//   ESC [ n J, ESC [ n K                                          erase in screen / line
//   ESC [ ? 25 l / h                                              cursor hidden / shown
//   ESC 7, ESC 8, ESC [ s, ESC [ u                                save / restore the cursor
//   ESC D, ESC E, ESC M, ESC c                                    index, next line, reverse index, reset
// and it answers the queries ESC [ c (device attributes), ESC [ 5 n, ESC [ 6 n (cursor position),
// ESC [ 14 t (pixel size, when known) and ESC [ 18 t (size in cells). Everything else (colours,
// modes) is read and ignored; OSC, DCS, APC, SOS and PM strings are kept in control_strings().
class VirtualTerminal {
 public:
  VirtualTerminal(int columns, int rows);

  void Feed(std::string_view bytes);
  // A new size, as a terminal window resized: rows and columns cut or added at the bottom and the
  // right, nothing reflowed.
  void Resize(int columns, int rows);

  // Row 0 is the top; UTF-8, trailing blanks dropped.
  std::string Row(int row) const;
  // Every row, trailing blank rows dropped, joined by line feeds.
  std::string Text() const;
  // True when one row holds `utf8`.
  bool Contains(std::string_view utf8) const;

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  bool cursor_visible() const { return cursor_visible_; }

  // The reply to ESC [ c; a VT220 without pictures unless changed (sixel support adds ";4").
  void set_device_attributes(std::string reply) { device_attributes_ = std::move(reply); }
  void set_pixel_size(int width, int height) {
    width_pixels_ = width;
    height_pixels_ = height;
  }
  // What the terminal has answered since the last call, for the program's input.
  std::string TakeAnswers();
  // OSC, DCS, APC, SOS and PM strings, from their ESC to their terminator.
  const std::vector<std::string>& control_strings() const { return control_strings_; }

 private:
  enum class State { kGround, kEscape, kCsi, kString, kStringEscape };

  void Print(char32_t character);
  void Control(char32_t character);
  void EscapeFinal(char byte);
  void CsiFinal(char final_byte);
  void LineFeed();
  void ReverseLineFeed();
  void EraseCells(int row, int from, int to);  // columns from..to-1
  void MoveTo(int row, int column);
  int Parameter(std::size_t index, int fallback) const;

  int columns_;
  int rows_;
  std::vector<std::u32string> cells_;
  int row_ = 0;
  int column_ = 0;
  bool wrap_pending_ = false;
  bool cursor_visible_ = true;
  int saved_row_ = 0;
  int saved_column_ = 0;

  State state_ = State::kGround;
  std::string sequence_;
  char32_t code_point_ = 0;
  int continuation_left_ = 0;

  std::string device_attributes_ = "\x1b[?62;22c";
  int width_pixels_ = 0;
  int height_pixels_ = 0;
  std::string answers_;
  std::vector<std::string> control_strings_;
  std::vector<int> parameters_;
  char private_marker_ = 0;
};

}  // namespace grating::e2e
