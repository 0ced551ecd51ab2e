// SPDX-License-Identifier: MIT
#pragma once

// The function and cursor keys, one row each: the program's name for the key and its scan code.
#define GRATING_EXTENDED_KEYS(KEY) \
  KEY(kF1, 59)                     \
  KEY(kF2, 60)                     \
  KEY(kF3, 61)                     \
  KEY(kF4, 62)                     \
  KEY(kF5, 63)                     \
  KEY(kF6, 64)                     \
  KEY(kF7, 65)                     \
  KEY(kF8, 66)                     \
  KEY(kF9, 67)                     \
  KEY(kF10, 68)                    \
  KEY(kF11, 133)                   \
  KEY(kF12, 134)                   \
  KEY(kHome, 71)                   \
  KEY(kUp, 72)                     \
  KEY(kPageUp, 73)                 \
  KEY(kLeft, 75)                   \
  KEY(kRight, 77)                  \
  KEY(kEnd, 79)                    \
  KEY(kDown, 80)                   \
  KEY(kPageDown, 81)               \
  KEY(kInsert, 82)                 \
  KEY(kDelete, 83)
