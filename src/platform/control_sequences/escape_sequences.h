// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace grating {

// The terminal control sequences that the console and the pictures drawn in the terminal send.
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kCursorHome = "\x1b[H";
// The cursor to the top left, then the whole screen blanked.
inline constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
// Ends a control string (a picture) that was cut off, so that what follows is read as usual; a
// terminal ignores it when no string is open.
inline constexpr std::string_view kStringTerminator = "\x1b\\";

// Appends a number in decimal, as the parameters of control sequences are written.
inline void AppendNumber(std::string& out, int number) { out += std::to_string(number); }

}  // namespace grating
