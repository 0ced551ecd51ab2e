// SPDX-License-Identifier: MIT
#pragma once

// The function and cursor keys, one row each: the program's name for the key's scan code, the
// scan code, and the key's name in a web page's keyboard events (event.key) where the page takes
// the key from the browser, or "" where it leaves the key to the browser (the function keys). The
// scan codes (key.h) and the web page's key table (which the page's build makes from this file)
// both come from here.
#define GRATING_EXTENDED_KEYS(KEY) \
  KEY(kF1, 59, "")                 \
  KEY(kF2, 60, "")                 \
  KEY(kF3, 61, "")                 \
  KEY(kF4, 62, "")                 \
  KEY(kF5, 63, "")                 \
  KEY(kF6, 64, "")                 \
  KEY(kF7, 65, "")                 \
  KEY(kF8, 66, "")                 \
  KEY(kF9, 67, "")                 \
  KEY(kF10, 68, "")                \
  KEY(kF11, 133, "")               \
  KEY(kF12, 134, "")               \
  KEY(kHome, 71, "Home")           \
  KEY(kUp, 72, "ArrowUp")          \
  KEY(kPageUp, 73, "PageUp")       \
  KEY(kLeft, 75, "ArrowLeft")      \
  KEY(kRight, 77, "ArrowRight")    \
  KEY(kEnd, 79, "End")             \
  KEY(kDown, 80, "ArrowDown")      \
  KEY(kPageDown, 81, "PageDown")   \
  KEY(kInsert, 82, "Insert")       \
  KEY(kDelete, 83, "Delete")

namespace grating {

// How the web page hands the program a key: a character as its code point (0 and up), the break
// key as kPageBreakKey, a function or cursor key as kPageFirstExtendedKey minus its scan code.
inline constexpr int kPageBreakKey = -1;
inline constexpr int kPageFirstExtendedKey = -2;

}  // namespace grating
