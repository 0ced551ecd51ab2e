// SPDX-License-Identifier: MIT
#pragma once

// The keys of key_table.h that the web page takes from the browser, each with its event.key; the
// page leaves the others to the browser.
#define GRATING_PAGE_KEY_NAMES(KEY) \
  KEY(kHome, "Home")                \
  KEY(kUp, "ArrowUp")               \
  KEY(kPageUp, "PageUp")            \
  KEY(kLeft, "ArrowLeft")           \
  KEY(kRight, "ArrowRight")         \
  KEY(kEnd, "End")                  \
  KEY(kDown, "ArrowDown")           \
  KEY(kPageDown, "PageDown")        \
  KEY(kInsert, "Insert")            \
  KEY(kDelete, "Delete")

namespace grating {

// How the web page hands the program a key: a character as its code point (0 and up), the break
// key as kPageBreakKey, a function or cursor key as kPageFirstExtendedKey minus its scan code.
inline constexpr int kPageBreakKey = -1;
inline constexpr int kPageFirstExtendedKey = -2;

}  // namespace grating
