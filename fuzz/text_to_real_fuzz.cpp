// SPDX-License-Identifier: MIT
// Text to real against an exact check: the grammar by a regular expression, and the value by
// rational arithmetic — a valid text must give the Extended value nearest to its decimal value —
// and, on x86, the same bits as the C library's reading into the x87 format (ties to even).
#include <gmp.h>
#include <locale.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <limits>
#include <cstring>
#include <regex>
#include <string>
#include <string_view>

#include "optics/extended.h"
#include "platform/text/number_text.h"

namespace {

// The x87 unit's value with the same 80 bits, the reference's type.
long double ToHardware(grating::Extended value) {
  long double hardware = 0;
  // The significand fills bytes 0 to 7 and the sign with the exponent bytes 8 and 9, the order in
  // which x87 keeps them in memory.
  std::memcpy(&hardware, &value.significand, 8);
  std::memcpy(reinterpret_cast<unsigned char*>(&hardware) + 8, &value.sign_exponent, 2);
  return hardware;
}

[[noreturn]] void Fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

// q := |x| exactly.
void SetMagnitude(mpq_t q, long double x) {
  int exponent = 0;
  const long double fraction = std::frexp(std::fabs(x), &exponent);  // [0.5, 1)
  // Scaling a fraction below 1 by 2^64 yields an integer that holds all 64 significand bits, so
  // the cast drops nothing. For 1.0 the fraction is 0.5 and the exponent 1, which gives 2^63 and,
  // after the subtraction below, 2^-63.
  const auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
  mpz_t integer;
  mpz_init(integer);
  mpz_import(integer, 1, 1, sizeof significand, 0, 0, &significand);
  mpq_set_z(q, integer);
  exponent -= 64;
  if (exponent >= 0) {
    mpq_mul_2exp(q, q, static_cast<mp_bitcnt_t>(exponent));
  } else {
    mpq_div_2exp(q, q, static_cast<mp_bitcnt_t>(-exponent));
  }
  mpz_clear(integer);
}

// q := (|a| + |b|) / 2 exactly.
void SetMidpoint(mpq_t q, long double a, long double b) {
  mpq_t other;
  mpq_init(other);
  SetMagnitude(q, a);
  SetMagnitude(other, b);
  mpq_add(q, q, other);
  mpq_div_2exp(q, q, 1);
  mpq_clear(other);
}

// The magnitude is digits * 10^exponent: "-1.25e3" becomes the digits "125" with exponent 1, which
// is 1250.
struct Decimal {
  bool negative = false;
  std::string digits;  // integer and fraction digits together
  long exponent = 0;   // of the last digit
};

// Call it only for a text that has passed the grammar and ExponentInRange: the first non-blank
// character is read without a test that there is one.
Decimal Split(std::string_view text) {
  Decimal decimal;
  std::size_t i = text.find_first_not_of(' ');
  if (text[i] == '+' || text[i] == '-') decimal.negative = text[i++] == '-';
  long fraction_digits = 0;
  bool in_fraction = false;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      in_fraction = true;
      continue;
    }
    decimal.digits += text[i];
    if (in_fraction) ++fraction_digits;
  }
  long exponent = 0;
  // strtol needs a terminated string, hence the copy. ExponentInRange has already limited the
  // number to 4998 in magnitude, so it fits a long.
  if (i < text.size()) exponent = std::strtol(std::string(text.substr(i + 1)).c_str(), nullptr, 10);
  decimal.exponent = exponent - fraction_digits;
  return decimal;
}

// q := the decimal's magnitude exactly.
void SetDecimal(mpq_t q, const Decimal& decimal) {
  mpz_t integer, power;
  mpz_inits(integer, power, nullptr);
  mpz_set_str(integer, decimal.digits.c_str(), 10);
  // The power takes an unsigned exponent, so it is built from the magnitude and the sign then
  // chooses between multiplying and dividing. Both are exact in rationals.
  mpz_ui_pow_ui(power, 10, static_cast<unsigned long>(std::labs(decimal.exponent)));
  mpq_set_z(q, integer);
  mpq_t scale;
  mpq_init(scale);
  mpq_set_z(scale, power);
  if (decimal.exponent >= 0) {
    mpq_mul(q, q, scale);
  } else {
    mpq_div(q, q, scale);
  }
  mpq_clear(scale);
  mpz_clears(integer, power, nullptr);
}

// An exponent beyond 4998 in either direction counts as outside the grammar, even where the value
// itself would fit, as in "0e5000". The digits are compared as text, so a very long exponent
// cannot overflow: "e+0004998" is stripped to "4998", and at equal length text order is number
// order.
bool ExponentInRange(std::string_view text) {
  const auto e = text.find_first_of("eE");
  if (e == std::string_view::npos) return true;
  std::string_view digits = text.substr(e + 1);
  if (digits[0] == '+' || digits[0] == '-') digits.remove_prefix(1);
  const auto first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return true;
  digits.remove_prefix(first);
  return digits.size() < 4 || (digits.size() == 4 && digits <= "4998");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 200) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto converted = grating::TextToReal(text);
  const struct {
    long double value;
    int position;
  } result{ToHardware(converted.value), converted.position};

  if (result.position != 0) {
    // The sign bit is tested separately because -0 compares equal to 0.
    if (result.value != 0 || std::signbit(result.value)) Fail("failure without the value +0", text);
    if (result.position < 1 || static_cast<std::size_t>(result.position) > size + 1) {
      Fail("position outside the text", text);
    }
  }

  static const std::regex kGrammar(R"(^ *[+-]?[0-9]+(\.[0-9]+)?([eE][+-]?[0-9]+)?$)");
  // The match must come first: ExponentInRange reads the character after the 'e', and only the
  // grammar guarantees that there is one.
  const bool grammatical = std::regex_match(text, kGrammar) && ExponentInRange(text);
  if (!grammatical) {
    if (result.position == 0) Fail("accepted a text outside the grammar", text);
    return 0;
  }

  const Decimal decimal = Split(text);
  mpq_t exact, bound;
  mpq_inits(exact, bound, nullptr);
  SetDecimal(exact, decimal);

  constexpr long double kLargest = std::numeric_limits<long double>::max();
  // No finite neighbour lies above the largest value, so its upper rounding limit is derived from
  // the gap below. If the largest were 15 and its neighbour 14, the midpoint would be 14.5, the
  // half gap 0.5 and the limit 15.5.
  SetMidpoint(bound, kLargest, std::nextafter(kLargest, 0.0L));
  mpq_t overflow;  // the magnitude from which the nearest value would be beyond the largest
  mpq_init(overflow);
  SetMagnitude(overflow, kLargest);
  mpq_sub(bound, overflow, bound);
  mpq_add(overflow, overflow, bound);
  // Equality counts as overflow, since a tie there rounds away from the largest value, whose
  // significand is odd.
  const bool overflows = mpq_cmp(exact, overflow) >= 0;
  mpq_clear(overflow);

#if defined(__x86_64__) || defined(__i386__)
  {
    // The fixed "C" locale keeps '.' as the decimal point whatever the process locale is, and the
    // static creates it only once.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const long double hardware = strtold_l(text.c_str(), nullptr, c_locale);
    // Only ten bytes are compared, as the rest of a long double is padding. This also settles the
    // sign of zero and the direction of ties, which the rational checks below leave open. An
    // infinite reading is left to the overflow branch.
    if (!std::isinf(hardware) && std::memcmp(&hardware, &result.value, 10) != 0) {
      Fail("not the bits the C library reads", text);
    }
  }
#endif

  if (overflows) {
    if (result.position == 0) Fail("accepted a value beyond the largest Extended", text);
  } else {
    if (result.position != 0) Fail("refused a valid text", text);
    const long double value = result.value;
    if (!std::isfinite(value)) Fail("not finite", text);
    if (value != 0 && std::signbit(value) != decimal.negative) Fail("wrong sign", text);
    const long double magnitude = std::fabs(value);
    if (magnitude == 0) {
      // The value must lie at or below half the smallest denormal.
      SetMagnitude(bound, std::numeric_limits<long double>::denorm_min());
      mpq_div_2exp(bound, bound, 1);
      // An exact tie is allowed to become zero, because zero is the even neighbour.
      if (mpq_cmp(exact, bound) > 0) Fail("rounded to zero too early", text);
    } else {
      // The nearest value lies between the midpoints to its two neighbours. Equality passes on
      // both sides, so a tie may go either way here.
      SetMidpoint(bound, magnitude, std::nextafter(magnitude, 0.0L));
      if (mpq_cmp(exact, bound) < 0) Fail("value too large: not the nearest", text);
      // At the largest value the overflow test has already bounded the upper side.
      if (magnitude < kLargest) {
        SetMidpoint(bound, magnitude, std::nextafter(magnitude, kLargest));
        if (mpq_cmp(exact, bound) > 0) Fail("value too small: not the nearest", text);
      }
    }
  }
  mpq_clears(exact, bound, nullptr);
  return 0;
}
