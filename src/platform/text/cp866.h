// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace grating {

// Unicode code points of the code page 866 bytes 0x80..0xFF; 0x00..0x7F are ASCII.
inline constexpr std::array<char32_t, 128> kCp866Upper = {
    // 0x80..0x9F: А..Я
    0x410, 0x411, 0x412, 0x413, 0x414, 0x415, 0x416, 0x417, 0x418, 0x419, 0x41A, 0x41B, 0x41C,
    0x41D, 0x41E, 0x41F, 0x420, 0x421, 0x422, 0x423, 0x424, 0x425, 0x426, 0x427, 0x428, 0x429,
    0x42A, 0x42B, 0x42C, 0x42D, 0x42E, 0x42F,
    // 0xA0..0xAF: а..п
    0x430, 0x431, 0x432, 0x433, 0x434, 0x435, 0x436, 0x437, 0x438, 0x439, 0x43A, 0x43B, 0x43C,
    0x43D, 0x43E, 0x43F,
    // 0xB0..0xDF: shades, box drawing and blocks
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551,
    0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C,
    0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568,
    0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588,
    0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0..0xEF: р..я
    0x440, 0x441, 0x442, 0x443, 0x444, 0x445, 0x446, 0x447, 0x448, 0x449, 0x44A, 0x44B, 0x44C,
    0x44D, 0x44E, 0x44F,
    // 0xF0..0xFF
    0x401, 0x451, 0x404, 0x454, 0x407, 0x457, 0x40E, 0x45E, 0x0B0, 0x2219, 0x0B7, 0x221A,
    0x2116, 0x0A4, 0x25A0, 0x0A0};

constexpr char32_t Cp866ToCodePoint(std::uint8_t byte) {
  return byte < 0x80 ? char32_t{byte} : kCp866Upper[byte - 0x80];
}

// The code page 866 byte of a code point, if the code page has it.
constexpr std::optional<std::uint8_t> CodePointToCp866(char32_t code_point) {
  if (code_point < 0x80) return static_cast<std::uint8_t>(code_point);
  for (std::size_t i = 0; i < kCp866Upper.size(); ++i) {
    if (kCp866Upper[i] == code_point) return static_cast<std::uint8_t>(0x80 + i);
  }
  return std::nullopt;
}

// Appends the UTF-8 form of a code point.
constexpr void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes UTF-8 a byte at a time, as the bytes arrive. Only well-formed characters count:
// overlong forms, surrogates and code points above U+10FFFF are malformed.
class Utf8Decoder {
 public:
  enum class Result : std::uint8_t {
    kPending,    // the byte begins or continues a character
    kCharacter,  // the byte completes a character: code_point()
    kMalformed,  // the byte is malformed on its own (a byte no character begins with)
    kCut,        // the byte cannot continue the character begun before, which is malformed; the
                 // byte was not taken and begins anew (take it again)
  };

  constexpr Result Take(std::uint8_t byte) {
    if (left_ == 0) {
      if (byte < 0x80) {
        code_point_ = byte;
        return Result::kCharacter;
      }
      if (byte >= 0xC2 && byte <= 0xDF) {
        left_ = 1;
        code_point_ = byte & 0x1Fu;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        left_ = 2;
        code_point_ = byte & 0x0Fu;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        left_ = 3;
        code_point_ = byte & 0x07u;
      } else {
        return Result::kMalformed;
      }
      lead_ = byte;
      first_continuation_ = true;
      return Result::kPending;
    }
    // The second byte's range also rules out overlong forms, surrogates and code points above
    // U+10FFFF.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (first_continuation_) {
      if (lead_ == 0xE0) low = 0xA0;
      if (lead_ == 0xED) high = 0x9F;
      if (lead_ == 0xF0) low = 0x90;
      if (lead_ == 0xF4) high = 0x8F;
    }
    if (byte < low || byte > high) {
      Reset();
      return Result::kCut;
    }
    first_continuation_ = false;
    code_point_ = (code_point_ << 6) | (byte & 0x3Fu);
    return --left_ > 0 ? Result::kPending : Result::kCharacter;
  }

  // True inside a character; at the end of the text such a character is malformed.
  constexpr bool Pending() const { return left_ > 0; }
  constexpr char32_t code_point() const { return code_point_; }
  constexpr void Reset() { left_ = 0; }

 private:
  char32_t code_point_ = 0;
  int left_ = 0;
  std::uint8_t lead_ = 0;
  bool first_continuation_ = false;
};

// What a malformed sequence stands for in a text decoded whole.
inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// The code points of a whole UTF-8 text, each malformed sequence (a character cut off at the end
// too) as kReplacementCharacter.
inline std::u32string Utf8ToCodePoints(std::string_view utf8) {
  std::u32string points;
  Utf8Decoder decoder;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    switch (decoder.Take(static_cast<std::uint8_t>(utf8[i]))) {
      case Utf8Decoder::Result::kPending: break;
      case Utf8Decoder::Result::kCharacter: points.push_back(decoder.code_point()); break;
      case Utf8Decoder::Result::kMalformed: points.push_back(kReplacementCharacter); break;
      case Utf8Decoder::Result::kCut:
        points.push_back(kReplacementCharacter);
        --i;  // the byte begins anew
        break;
    }
  }
  if (decoder.Pending()) points.push_back(kReplacementCharacter);
  return points;
}

// Code page 866 text as UTF-8, for a terminal or a window title.
inline std::string Cp866ToUtf8(std::string_view cp866) {
  std::string out;
  out.reserve(cp866.size() * 2);
  for (char byte : cp866) AppendUtf8(out, Cp866ToCodePoint(static_cast<std::uint8_t>(byte)));
  return out;
}

namespace cp866_detail {

// A string literal as a template argument.
template <std::size_t N>
struct Utf8Literal {
  char text[N];
  consteval Utf8Literal(const char (&literal)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = literal[i];
  }
};

// Maps each code point of well-formed UTF-8 to code page 866; a code point the code page lacks,
// or malformed UTF-8, makes the constant expression ill-formed.
template <std::size_t N>
struct Converted {
  std::array<char, N> bytes{};
  std::size_t size = 0;
};

template <std::size_t N>
consteval Converted<N> ConvertText(std::string_view text) {
  if (text.size() > N) throw "text too long for its code page 866 storage";
  Converted<N> out;
  Utf8Decoder decoder;
  for (const char c : text) {
    const auto result = decoder.Take(static_cast<std::uint8_t>(c));
    if (result == Utf8Decoder::Result::kPending) continue;
    if (result != Utf8Decoder::Result::kCharacter) throw "malformed UTF-8 in a code page 866 text";
    const auto byte = CodePointToCp866(decoder.code_point());
    if (!byte) throw "character missing from code page 866";
    out.bytes[out.size++] = static_cast<char>(*byte);
  }
  if (decoder.Pending()) throw "malformed UTF-8 in a code page 866 text";
  return out;
}

template <std::size_t N>
consteval Converted<N> Convert(const char (&text)[N]) {
  return ConvertText<N>(std::string_view(text, N - 1));  // the last byte is the terminating zero
}

template <Utf8Literal literal>
inline constexpr Converted<sizeof(literal.text)> kConverted = Convert(literal.text);

}  // namespace cp866_detail

// A code page 866 text composed at compile time from at most N bytes of UTF-8 (from a table's
// entries, say), checked as the literals below are.
template <std::size_t N>
class Cp866Text {
 public:
  consteval explicit Cp866Text(std::string_view utf8)
      : converted_(cp866_detail::ConvertText<N>(utf8)) {}
  constexpr std::string_view view() const { return {converted_.bytes.data(), converted_.size}; }

 private:
  cp866_detail::Converted<N> converted_;
};

// A code page 866 text written in the source as UTF-8 and converted at compile time:
//   constexpr std::string_view kPrompt = "Введите..."_cp866;
template <cp866_detail::Utf8Literal literal>
consteval std::string_view operator""_cp866() {
  const auto& converted = cp866_detail::kConverted<literal>;
  return std::string_view(converted.bytes.data(), converted.size);
}

}  // namespace grating
