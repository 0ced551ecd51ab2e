/*
 * Converts text to extended reals and 32-bit integers, and numbers back to text. Both parsers move
 * one index through the text and return either the value with 0 or a zero value with the 1-based
 * position where reading failed. TextToReal checks the syntax itself and leaves only the rounding
 * to the C library. RealToText takes 18 significant digits from the C library, then places the
 * point and rounds to the wanted decimals on the digit string. Both real conversions share one C
 * locale.
 */
#include "platform/number_text.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/digits.h"

namespace grating {
namespace {

constexpr int kLargestDecimalExponent = 4998;
constexpr int kSignificantDigits = 18;

// The C locale, so that the decimal point is always a point whatever the program's locale is.
locale_t CLocale() {
  // Created at the first call and kept until the program ends, so callers must not free it.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// Counting from 1 keeps 0 free to mean success, even when the very first character is wrong.
int PositionOf(std::size_t index) { return static_cast<int>(index) + 1; }

RealFromText RealFailure(std::size_t index) { return {0, PositionOf(index)}; }
IntegerFromText IntegerFailure(std::size_t index) { return {0, PositionOf(index)}; }

}  // namespace

RealFromText TextToReal(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  const std::size_t start = i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  // A digit is required before the point, and another after it below: ".5" fails at position 1 and
  // "5." at position 3, one past its end.
  if (i == n || !IsDecimalDigit(text[i])) return RealFailure(i);
  while (i < n && IsDecimalDigit(text[i])) ++i;
  if (i < n && text[i] == '.') {
    ++i;
    if (i == n || !IsDecimalDigit(text[i])) return RealFailure(i);
    while (i < n && IsDecimalDigit(text[i])) ++i;
  }
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == n || !IsDecimalDigit(text[i])) return RealFailure(i);
    int magnitude = 0;
    for (; i < n && IsDecimalDigit(text[i]); ++i) {
      magnitude = magnitude * 10 + (text[i] - '0');
      // Testing after each digit keeps `magnitude` from overflowing however long the exponent is.
      // The limit holds for negative exponents too; "1E5000" fails at position 6.
      if (magnitude > kLargestDecimalExponent) return RealFailure(i);
    }
  }
  if (i != n) return RealFailure(i);

  // The text is now a plain decimal that the C library rounds once, correctly, in the current
  // rounding mode. Underflow gives zero or a denormal (and ERANGE, which is no failure here).
  const std::string number(text.substr(start));
  const Extended value = strtold_l(number.c_str(), nullptr, CLocale());
  // The scan lets no word for infinity through, so an infinite result means overflow, reported one
  // past the end of the text.
  if (std::isinf(value)) return RealFailure(n);
  return {value, 0};
}

IntegerFromText TextToInteger(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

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
    // at position 10.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t magnitude = 0;
    for (; i < n && IsDecimalDigit(text[i]); ++i) {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0');
      if (magnitude > limit) return IntegerFailure(i);
    }
    pattern = static_cast<std::uint32_t>(magnitude);
  }
  if (i != n) return IntegerFailure(i);
  // Unsigned negation wraps, so 2147483648 needs no special case. It applies to hexadecimal as
  // well: "-$FFFFFFFF" gives 1.
  if (negative) pattern = 0u - pattern;
  return {static_cast<std::int32_t>(pattern), 0};
}

std::string IntegerToText(std::int64_t value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

std::string RealToText(Extended value, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  std::string text;
  if (!std::isfinite(value)) {
    text = std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
  } else {
    // The magnitude to 18 significant digits: d.ddddddddddddddddde[+-]x, exact and correctly
    // rounded in the current rounding mode.
    char scientific[64];
    // snprintf takes no locale argument, so the calling thread's locale is switched for this one
    // call and then put back.
    const locale_t previous = uselocale(CLocale());
    std::snprintf(scientific, sizeof scientific, "%.*Le", kSignificantDigits - 1,
                  std::fabs(value));
    uselocale(previous);
    std::string digits;
    const char* c = scientific;
    for (; *c != 'e'; ++c) {
      if (IsDecimalDigit(*c)) digits += *c;
    }
    const int exponent = std::atoi(c + 1);

    // Lay the digits out with the point after `integer_digits` of them.
    long integer_digits = static_cast<long>(exponent) + 1;
    // 0.00123 has exponent -3, so integer_digits is -2 and three zeros go in front: "000123...",
    // read as 0.00123.
    if (integer_digits < 1) {
      digits.insert(0, static_cast<std::size_t>(1 - integer_digits), '0');
      integer_digits = 1;
    }
    const std::size_t kept = static_cast<std::size_t>(integer_digits) +
                             static_cast<std::size_t>(decimals);
    // Digits past the 18 known ones are filled with zeros; the one extra digit decides the
    // rounding.
    if (digits.size() < kept + 1) digits.resize(kept + 1, '0');
    // Halves round away from zero, because only the magnitude is looked at: 2.5 without decimals
    // gives 3 and -2.5 gives -3.
    const bool round_up = digits[kept] >= '5';
    digits.resize(kept);
    if (round_up) {
      std::size_t k = kept;
      while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
      // The carry ran through every digit: 9.96 with one decimal keeps "99", which becomes "100"
      // with two integer digits, so 10.0.
      if (k == 0) {
        digits.insert(digits.begin(), '1');
        ++integer_digits;
      } else {
        ++digits[k - 1];
      }
    }
    std::size_t leading_zeros = 0;
    while (leading_zeros + 1 < static_cast<std::size_t>(integer_digits) &&
           digits[leading_zeros] == '0') {
      ++leading_zeros;
    }
    // Negative zero gets no sign, but a negative value that rounds to zero keeps it: -0.001 with
    // two decimals is "-0.00".
    if (std::signbit(value) && value != 0) text.push_back('-');
    text.append(digits, leading_zeros, static_cast<std::size_t>(integer_digits) - leading_zeros);
    if (decimals > 0) {
      text += '.';
      text.append(digits, static_cast<std::size_t>(integer_digits),
                  static_cast<std::size_t>(decimals));
    }
  }
  // The width is a minimum: longer text is never cut.
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return text;
}

}  // namespace grating
