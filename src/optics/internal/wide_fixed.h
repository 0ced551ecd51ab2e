// SPDX-License-Identifier: MIT
#pragma once

// Fixed-point numbers of a few 64-bit limbs for the correctly rounded functions: `n` limbs, the
// most significant one the integer part and the n - 1 below it the fraction (F = 64 (n - 1) bits).
// limb[0] is the least significant. Every operation truncates, so each is off by less than one
// unit of the last place (2^-F) unless it says otherwise.

#include <bit>
#include <cstdint>
#include <optional>

#include "optics/extended.h"
#include "optics/internal/extended_pack.h"

namespace grating::wide {

inline constexpr int kMaxLimbs = 9;              // 512 fraction bits at most
inline constexpr int kPrecisions[] = {3, 5, 9};  // limbs at each try: 128, 256, 512 fraction bits

struct Fixed {
  std::uint64_t limb[kMaxLimbs] = {};
};

inline Fixed FromInteger(int n, std::uint64_t value) {
  Fixed r;
  r.limb[n - 1] = value;
  return r;
}

// A constant held as fraction limbs from the most significant one (and its integer part),
// truncated to n limbs.
inline Fixed FromTable(int n, std::uint64_t integer, const std::uint64_t* fraction) {
  Fixed r;
  r.limb[n - 1] = integer;
  for (int i = 0; i < n - 1; ++i) r.limb[n - 2 - i] = fraction[i];
  return r;
}

inline int Compare(int n, const Fixed& a, const Fixed& b) {
  for (int i = n - 1; i >= 0; --i) {
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
  }
  return 0;
}

inline Fixed Add(int n, const Fixed& a, const Fixed& b) {
  Fixed r;
  unsigned carry = 0;
  for (int i = 0; i < n; ++i) {
    const extended::Uint128 s = static_cast<extended::Uint128>(a.limb[i]) + b.limb[i] + carry;
    r.limb[i] = static_cast<std::uint64_t>(s);
    carry = static_cast<unsigned>(s >> 64);
  }
  return r;
}

// a - b for a >= b.
inline Fixed Subtract(int n, const Fixed& a, const Fixed& b) {
  Fixed r;
  std::uint64_t borrow = 0;
  for (int i = 0; i < n; ++i) {
    const std::uint64_t d = a.limb[i] - b.limb[i];
    const std::uint64_t next = (a.limb[i] < b.limb[i]) || (d < borrow) ? 1 : 0;
    r.limb[i] = d - borrow;
    borrow = next;
  }
  return r;
}

// |a - b|, and whether a < b.
inline Fixed Distance(int n, const Fixed& a, const Fixed& b, bool& below) {
  below = Compare(n, a, b) < 0;
  return below ? Subtract(n, b, a) : Subtract(n, a, b);
}

// The product, for products below 2^64.
inline Fixed Multiply(int n, const Fixed& a, const Fixed& b) {
  std::uint64_t product[2 * kMaxLimbs] = {};
  for (int i = 0; i < n; ++i) {
    if (a.limb[i] == 0) continue;
    std::uint64_t carry = 0;
    for (int j = 0; j < n; ++j) {
      const extended::Uint128 t =
          static_cast<extended::Uint128>(a.limb[i]) * b.limb[j] + product[i + j] + carry;
      product[i + j] = static_cast<std::uint64_t>(t);
      carry = static_cast<std::uint64_t>(t >> 64);
    }
    product[i + n] = carry;
  }
  Fixed r;
  for (int i = 0; i < n; ++i) r.limb[i] = product[n - 1 + i];
  return r;
}

// Exact, for products below 2^64.
inline Fixed MultiplySmall(int n, const Fixed& a, std::uint64_t b) {
  Fixed r;
  std::uint64_t carry = 0;
  for (int i = 0; i < n; ++i) {
    const extended::Uint128 t = static_cast<extended::Uint128>(a.limb[i]) * b + carry;
    r.limb[i] = static_cast<std::uint64_t>(t);
    carry = static_cast<std::uint64_t>(t >> 64);
  }
  return r;
}

inline Fixed DivideSmall(int n, const Fixed& a, std::uint64_t d) {
  Fixed r;
  extended::Uint128 remainder = 0;
  for (int i = n - 1; i >= 0; --i) {
    const extended::Uint128 t = (remainder << 64) | a.limb[i];
    r.limb[i] = static_cast<std::uint64_t>(t / d);
    remainder = t % d;
  }
  return r;
}

// a x 2^bits, for results below 2^64.
inline Fixed ShiftLeft(int n, const Fixed& a, long bits) {
  Fixed r;
  const int limbs = static_cast<int>(bits / 64);
  const int rest = static_cast<int>(bits % 64);
  for (int i = n - 1; i >= limbs; --i) {
    std::uint64_t v = a.limb[i - limbs] << rest;
    if (rest != 0 && i - limbs - 1 >= 0) v |= a.limb[i - limbs - 1] >> (64 - rest);
    r.limb[i] = v;
  }
  return r;
}

inline Fixed ShiftRight(int n, const Fixed& a, long bits) {
  Fixed r;
  if (bits >= 64L * n) return r;
  const int limbs = static_cast<int>(bits / 64);
  const int rest = static_cast<int>(bits % 64);
  for (int i = 0; i + limbs < n; ++i) {
    std::uint64_t v = a.limb[i + limbs] >> rest;
    if (rest != 0 && i + limbs + 1 < n) v |= a.limb[i + limbs + 1] << (64 - rest);
    r.limb[i] = v;
  }
  return r;
}

// The index of the leading bit, -1 for zero.
inline int LeadingBit(int n, const Fixed& a) {
  for (int i = n - 1; i >= 0; --i) {
    if (a.limb[i] != 0) return 64 * i + 63 - std::countl_zero(a.limb[i]);
  }
  return -1;
}

// 1 / d for 1 <= d <= 2 by Newton's iteration from a double's first guess; off by at most
// 4 units.
Fixed Reciprocal(int n, const Fixed& d);

// A series sum_k (-1)^k c_k z^k with the first `terms` coefficients, by Horner's rule; for
// 0 <= z < 1 and falling c_k every partial sum stays positive.
Fixed AlternatingSeries(int n, const Fixed& z, const Fixed* coefficients, int terms);

// The coefficients c_k, cut to n limbs (k below kSeriesCoefficients).
enum class Series {
  kArctangent,  // 1/(2k+1)
  kSine,        // 1/(2k+1)!
  kCosine,      // 1/(2k)!
};
inline constexpr int kSeriesCoefficients = 64;
const Fixed* SeriesCoefficients(Series series, int n);

// The index of a precision in kPrecisions.
inline int LevelOf(int n) { return n == kPrecisions[0] ? 0 : n == kPrecisions[1] ? 1 : 2; }

// The terms of a series that leave out less than one unit at n limbs, for z <= bound.
int SeriesTerms(Series series, int n, double bound);

// Constants as fraction limbs, most significant first, each truncated: the first of pi/2 (whose
// integer part is 1); of atan(j/32) for j = 0..32; and of 2/pi, enough for the reduction of the
// largest argument (below 2^16384) at the widest precision with a few limbs to spare.
extern const std::uint64_t kHalfPiFraction[kMaxLimbs - 1];
inline constexpr int kArctangentSteps = 33;
extern const std::uint64_t kArctangentOfStep[kArctangentSteps][kMaxLimbs - 1];
inline constexpr int kTwoOverPiLimbs = 270;
extern const std::uint64_t kTwoOverPi[kTwoOverPiLimbs];

// The value a x 2^(scale - F), known to lie strictly within `error` units of a's last place
// (error 0: exactly a), rounded to Extended if every value in that interval rounds alike;
// nothing when it does not (a further try at a higher precision then decides).
std::optional<Extended> RoundIfDetermined(int n, const Fixed& a, long scale, std::uint64_t error,
                                          bool negative);

// The last try's rounding; where even that cannot place the value (no argument tried reaches this),
// the default NaN with the invalid flag raised, so that the caller refuses it as any other fault.
Extended RoundedOrInvalid(std::optional<Extended> rounded, ExtendedFlags& flags);

// One try of the arctangent or the sine of a finite nonzero or infinite x at n limbs: nothing
// when that precision does not decide the rounding.
std::optional<Extended> ArctangentAt(int n, Extended x);
std::optional<Extended> SineAt(int n, Extended x);

}  // namespace grating::wide
