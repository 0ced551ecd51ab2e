// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "optics/extended.h"
#include "optics/extended_decimal.h"

namespace grating::test {

using Bytes = std::array<std::uint8_t, 6>;

// The Extended written as a hexadecimal floating-point text ("-0x1.0000000001p0",
// "0xD0BFFFFFFFFFFFFFp-55"), exactly: at most 64 significant bits, a normal result.
inline Extended HexFloat(std::string_view text) {
  // Gathers the digits as one integer and keeps a binary exponent beside it, so that the value is
  // digits x 2^exponent throughout. For "0x1.8p1" digits is 0x18 and exponent is -4 + 1 = -3,
  // giving 24 / 8 = 3.
  __extension__ typedef unsigned __int128 Wide;
  const auto fail = [text] {
    throw std::invalid_argument("not an exact hexadecimal float: " + std::string(text));
  };
  std::size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  if (text.substr(i, 2) != "0x") fail();
  i += 2;
  Wide digits = 0;
  int exponent = 0;
  bool point = false;
  for (; i < text.size() && text[i] != 'p'; ++i) {
    const char c = text[i];
    if (c == '.') {
      point = true;
      continue;
    }
    // The next shift needs the top four bits free; refusing at 2^120 keeps digits from losing any.
    // Leading zeros cost nothing.
    if (digits >> 120 != 0) fail();
    digits = digits << 4 | static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    if (point) exponent -= 4;
  }
  if (i == text.size()) fail();
  exponent += std::stoi(std::string(text.substr(i + 1)));
  // Zero must leave here: it has no leading bit for the width search below to stop at.
  if (digits == 0) return negative ? Negate(kExtendedZero) : kExtendedZero;
  int width = 128;
  while ((digits >> (width - 1)) == 0) --width;
  // For example, 0x1.0000000000fffffe has 65 bits from its leading 1, but the last is zero and can
  // be dropped.
  if (width > 64) {  // only zeros may stand beyond 64 significant bits
    const int extra = width - 64;
    if ((digits & ((Wide{1} << extra) - 1)) != 0) fail();
    digits >>= extra;
    exponent += extra;
    width = 64;
  }
  // The leading bit weighs 2^(exponent + width - 1); for 24 x 2^-3 with width 5 that is 2^1. The
  // check below keeps out fields 0 and 0x7FFF, which mean subnormals and infinities or NaNs.
  const int biased = 16383 + exponent + width - 1;
  if (biased < 1 || biased > 0x7FFE) fail();
  return grating::ExtendedFromBits(static_cast<std::uint16_t>((negative ? 0x8000 : 0) | biased),
                                   static_cast<std::uint64_t>(digits) << (64 - width));
}

// The Extended nearest to a decimal text ("0.3", "-546e-9"), rounded once.
inline Extended Decimal(std::string_view text) {
  // Only splits the text, leaving the one rounding to DecimalToExtended: "0.3" becomes digits "03"
  // with exponent -1. The sign travels separately, so "-0.0" can keep it.
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  std::string digits;
  int exponent10 = 0;
  std::size_t i = 0;
  bool point = false;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      point = true;
    } else {
      digits += text[i];
      if (point) --exponent10;
    }
  }
  if (i < text.size()) exponent10 += std::stoi(std::string(text.substr(i + 1)));
  const std::optional<Extended> value = DecimalToExtended(negative, digits, exponent10);
  if (!value) throw std::invalid_argument("beyond Extended: " + std::string(text));
  return *value;
}

// Near enough for a message or a tolerance.
inline double Double(Extended value) {
  // Exponent field 0 has the same scale as field 1. The cast rounds 64 bits to the 53 of a double.
  const int biased = value.sign_exponent & 0x7FFF;
  const double magnitude =
      std::ldexp(static_cast<double>(value.significand), (biased == 0 ? 1 : biased) - 16383 - 63);
  return IsNegative(value) ? -magnitude : magnitude;
}

// Extremes of the format.
inline constexpr Extended kLargest = grating::ExtendedFromBits(0x7FFE, ~std::uint64_t{0});
inline constexpr Extended kSmallestNormal =
    grating::ExtendedFromBits(0x0001, std::uint64_t{1} << 63);
inline constexpr Extended kSmallestSubnormal = grating::ExtendedFromBits(0x0000, 1);
inline constexpr Extended kInfinity = grating::ExtendedFromBits(0x7FFF, std::uint64_t{1} << 63);
inline constexpr Extended kQuietNaN = grating::ExtendedFromBits(0x7FFF, 0xC000'0000'0000'0000);
// Bit 62 clear makes the NaN signalling; bit 61 must then be set, or the pattern would be
// infinity.
inline constexpr Extended kSignalingNaN = grating::ExtendedFromBits(0x7FFF, 0xA000'0000'0000'0000);

}  // namespace grating::test
