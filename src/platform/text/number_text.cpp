// SPDX-License-Identifier: MIT
#include "platform/text/number_text.h"

#include <charconv>
#include <optional>
#include <string>

#include "optics/extended_decimal.h"
#include "platform/text/digits.h"

namespace grating {
namespace {

// Bounds the exponent as typed, before the digits after the point are counted off it.
constexpr int kLargestDecimalExponent = 4998;
constexpr int kSignificantDigits = 18;

// Positions count from 1, which leaves 0 in a result free to mean success.
int PositionOf(std::size_t index) { return static_cast<int>(index) + 1; }

RealFromText RealFailure(std::size_t index) { return {kExtendedZero, PositionOf(index)}; }

IntegerFromText IntegerFailure(std::size_t index) { return {0, PositionOf(index)}; }

}  // namespace

// Reads spaces, a sign, digits, then optionally a point with digits and an exponent with digits. A
// failure gives the position of the first character that does not fit, or one past the end if the
// text stops too early: "1.x" fails at 3, "1." also at 3.
RealFromText TextToReal(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  const bool negative = i < n && text[i] == '-';
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  if (i == n || !IsDecimalDigit(text[i])) return RealFailure(i);
  // Digits from both sides of the point are joined and the exponent makes up for it: "12.34E3"
  // becomes "1234" with exponent -2, then 1.
  std::string digits;
  int exponent10 = 0;
  for (; i < n && IsDecimalDigit(text[i]); ++i) digits += text[i];
  if (i < n && text[i] == '.') {
    ++i;
    if (i == n || !IsDecimalDigit(text[i])) return RealFailure(i);
    for (; i < n && IsDecimalDigit(text[i]); ++i, --exponent10) digits += text[i];
  }
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    const bool negative_exponent = i < n && text[i] == '-';
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == n || !IsDecimalDigit(text[i])) return RealFailure(i);
    int magnitude = 0;
    for (; i < n && IsDecimalDigit(text[i]); ++i) {
      magnitude = magnitude * 10 + (text[i] - '0');
      // Checked after each digit, so the int cannot overflow however many digits follow.
      if (magnitude > kLargestDecimalExponent) return RealFailure(i);
    }
    exponent10 += negative_exponent ? -magnitude : magnitude;
  }
  if (i != n) return RealFailure(i);

  // The digits x 10^exponent10, rounded once, correctly. Underflow gives zero or a subnormal,
  // which is no failure.
  const std::optional<Extended> value = DecimalToExtended(negative, digits, exponent10);
  // The text itself was well formed, so a value the conversion refuses is reported one past its
  // last character.
  if (!value) return RealFailure(n);
  return {*value, 0};
}

IntegerFromText TextToInteger(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  // The result is built as an unsigned 32-bit pattern, shared by the hexadecimal and decimal forms
  // and negated at the end.
  std::uint32_t pattern = 0;
  if (i < n && text[i] == '$') {
    ++i;
    if (i == n || !HexadecimalDigit(text[i])) return IntegerFailure(i);
    std::uint64_t magnitude = 0;
    for (; i < n && HexadecimalDigit(text[i]); ++i) {
      magnitude = magnitude * 16 + static_cast<std::uint64_t>(*HexadecimalDigit(text[i]));
      if (magnitude > 0xFFFFFFFFu) return IntegerFailure(i);
    }
    pattern = static_cast<std::uint32_t>(magnitude);  // $FFFFFFFF is the pattern of -1
  } else {
    if (i == n || !IsDecimalDigit(text[i])) return IntegerFailure(i);
    // The negative range reaches one further: "-2147483648" is accepted, while "2147483648" fails
    // at its last digit, position 10.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t magnitude = 0;
    for (; i < n && IsDecimalDigit(text[i]); ++i) {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0');
      if (magnitude > limit) return IntegerFailure(i);
    }
    pattern = static_cast<std::uint32_t>(magnitude);
  }
  if (i != n) return IntegerFailure(i);
  // Unsigned negation wraps, so the pattern of -2147483648 maps to itself where a signed negation
  // would overflow. The sign applies to hexadecimal too: "-$1" gives -1.
  if (negative) pattern = 0u - pattern;
  return {static_cast<std::int32_t>(pattern), 0};
}

std::string IntegerToText(std::int64_t value) {
  // The longest value takes 20 characters with its sign, so the conversion cannot run out of room.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// `width` is a minimum: shorter text is padded on the left, longer text is never cut. A negative
// `decimals` counts as 0.
std::string RealToText(Extended value, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  std::string text;
  // Keeps the minus sign off a negative zero only; -0.001 with two decimals still gives "-0.00".
  const bool zero = (value.sign_exponent & 0x7FFF) == 0 && value.significand == 0;
  if ((value.sign_exponent & 0x7FFF) == 0x7FFF) {
    const bool infinite = value.significand == std::uint64_t{1} << 63;
    text = !infinite ? "NAN" : (IsNegative(value) ? "-INF" : "INF");
  } else {
    // The magnitude to 18 significant digits d.dddddddddddddddddd x 10^exponent, rounded to
    // nearest-even from the exact value.
    ExtendedDecimal decimal = ExtendedToDecimal(value, kSignificantDigits);
    std::string& digits = decimal.digits;
    const int exponent = decimal.exponent;

    // Lay the digits out with the point after `integer_digits` of them.
    long integer_digits = static_cast<long>(exponent) + 1;
    if (integer_digits < 1) {
      // Zeros in front give a value below 1 its digit before the point: 0.05 has exponent -2, gets
      // two zeros and becomes "005..." with the point after the first.
      digits.insert(0, static_cast<std::size_t>(1 - integer_digits), '0');
      integer_digits = 1;
    }
    const std::size_t kept = static_cast<std::size_t>(integer_digits) +
                             static_cast<std::size_t>(decimals);
    // Guarantees that the digit after the last kept one exists for the rounding below; places
    // beyond the significant digits are filled with zeros.
    if (digits.size() < kept + 1) digits.resize(kept + 1, '0');
    // Rounds the magnitude half up by this one digit, so 2.5 without decimals gives "3".
    const bool round_up = digits[kept] >= '5';
    digits.resize(kept);
    if (round_up) {
      // Carries through trailing nines. If all kept digits were nines, a new leading 1 moves the
      // point as well: 9.99 with one decimal goes from "99" to "00" to "100", printed as "10.0".
      std::size_t k = kept;
      while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
      if (k == 0) {
        digits.insert(digits.begin(), '1');
        ++integer_digits;
      } else {
        ++digits[k - 1];
      }
    }
    std::size_t leading_zeros = 0;
    // Stops one short of the point, so at least one digit stays in front of it.
    while (leading_zeros + 1 < static_cast<std::size_t>(integer_digits) &&
           digits[leading_zeros] == '0') {
      ++leading_zeros;
    }
    if (IsNegative(value) && !zero) text.push_back('-');
    text.append(digits, leading_zeros, static_cast<std::size_t>(integer_digits) - leading_zeros);
    if (decimals > 0) {
      text += '.';
      text.append(digits, static_cast<std::size_t>(integer_digits),
                  static_cast<std::size_t>(decimals));
    }
  }
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return text;
}

}  // namespace grating
