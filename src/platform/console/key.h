#pragma once

#include <cstdint>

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

// Scan codes of the function and cursor keys.
namespace scan_code {
inline constexpr std::uint8_t kF1 = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPageUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPageDown = 81;
inline constexpr std::uint8_t kInsert = 82;
inline constexpr std::uint8_t kDelete = 83;
}  // namespace scan_code

}  // namespace grating
