// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "platform/console/key_table.h"

namespace grating {

// One key press as the console services see it.
struct Key {
  enum class Kind : std::uint8_t {
    kCharacter,   // code: the code page 866 character, control characters included (Enter is 13)
    kExtended,    // code: the scan code of a function or cursor key
    kUnmapped,    // a typed character that code page 866 lacks, or malformed input
    kBreak,       // Ctrl-C, the break key
    kEndOfInput,  // the input has ended and will give no more keys
    kResized,     // no key: the terminal's size changed while the console waited for one
  };
  Kind kind = Kind::kCharacter;
  std::uint8_t code = 0;

  friend bool operator==(const Key&, const Key&) = default;
};

constexpr Key CharacterKey(std::uint8_t code) { return {Key::Kind::kCharacter, code}; }
constexpr Key ExtendedKey(std::uint8_t scan_code) { return {Key::Kind::kExtended, scan_code}; }

// The keys that the key sources and the console name.
inline constexpr Key kEnterKey = CharacterKey(13);
inline constexpr Key kEscapeKey = CharacterKey(27);
inline constexpr Key kUnmappedKey{Key::Kind::kUnmapped, 0};
inline constexpr Key kBreakKey{Key::Kind::kBreak, 3};
inline constexpr Key kEndOfInputKey{Key::Kind::kEndOfInput, 0};
inline constexpr Key kResizedKey{Key::Kind::kResized, 0};

// Scan codes of the function and cursor keys (key_table.h): scan_code::kF1 ... kF12, kHome, kUp,
// kPageUp, kLeft, kRight, kEnd, kDown, kPageDown, kInsert, kDelete.
namespace scan_code {
#define GRATING_SCAN_CODE(name, code) inline constexpr std::uint8_t name = code;
GRATING_EXTENDED_KEYS(GRATING_SCAN_CODE)
#undef GRATING_SCAN_CODE
}  // namespace scan_code

}  // namespace grating
