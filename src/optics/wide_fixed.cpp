// SPDX-License-Identifier: MIT
#include "optics/internal/wide_fixed.h"

#include <cmath>
#include <iterator>

#include "optics/internal/extended_pack.h"

namespace grating::wide {

// pi/2 = 1.921FB544... hexadecimal. These limbs and the tables of atan(j/32) and 2/pi were
// printed once by a small program with a 20000-bit MPFR (each value truncated); the optics tests
// compute them again and compare.
const std::uint64_t kHalfPiFraction[kMaxLimbs - 1] = {
    0x921fb54442d18469, 0x898cc51701b839a2, 0x52049c1114cf98e8, 0x04177d4c76273644,
    0xa29410f31c6809bb, 0xdf2a33679a748636, 0x605614dbe4be286e, 0x9fc26adadaa3848b,
};

// Newton's iteration for 1/d, seeded from the top two limbs in double precision. The seed never
// exceeds 1, so it is close enough only when d is not noticeably below 1.
Fixed Reciprocal(int n, const Fixed& d) {
  const double guess = 1.0 / (static_cast<double>(d.limb[n - 1]) +
                              std::ldexp(static_cast<double>(d.limb[n - 2]), -64));
  Fixed r;
  if (guess >= 1.0) {
    r.limb[n - 1] = 1;
  } else {
    r.limb[n - 2] = static_cast<std::uint64_t>(std::ldexp(guess, 64));
  }
  const Fixed one = FromInteger(n, 1);
  // `bits` counts the correct bits assumed so far, which each pass doubles: n = 3 needs 136, so
  // passes run at 48 and 96.
  for (int bits = 48; bits < 64 * (n - 1) + 8; bits *= 2) {
    bool above = false;
    // Distance yields only the size of 1 - d r; `above` carries its sign and picks the direction
    // of the correction.
    const Fixed e = Distance(n, one, Multiply(n, d, r), above);  // above: d r > 1
    const Fixed correction = Multiply(n, r, e);
    r = above ? Subtract(n, r, correction) : Add(n, r, correction);
  }
  return r;
}

// Horner's scheme from the last coefficient inwards: three terms give c0 - z (c1 - z c2). `terms`
// must be at least 1.
Fixed AlternatingSeries(int n, const Fixed& z, const Fixed* coefficients, int terms) {
  Fixed t = coefficients[terms - 1];
  for (int k = terms - 2; k >= 0; --k) t = Subtract(n, coefficients[k], Multiply(n, z, t));
  return t;
}

namespace {

// Row 0 holds 1/(2k+1), row 1 1/(2k+1)! and row 2 1/(2k)!; k = 2 gives 1/5, 1/120 and 1/24.
struct Coefficients {
  Fixed table[3][std::size(kPrecisions)][kSeriesCoefficients];

  Coefficients() {
    constexpr int kTop = kMaxLimbs;
    Fixed odd[kSeriesCoefficients];
    Fixed factorial[2 * kSeriesCoefficients];
    const Fixed one = FromInteger(kTop, 1);
    factorial[0] = one;
    for (int k = 1; k < 2 * kSeriesCoefficients; ++k) {
      factorial[k] = DivideSmall(kTop, factorial[k - 1], static_cast<std::uint64_t>(k));
    }
    for (int k = 0; k < kSeriesCoefficients; ++k) {
      odd[k] = DivideSmall(kTop, one, static_cast<std::uint64_t>(2 * k + 1));
    }
    for (std::size_t level = 0; level < std::size(kPrecisions); ++level) {
      const int n = kPrecisions[level];
      // Dropping the low limbs moves the integer limb from kTop - 1 to n - 1, where an n-limb
      // number has it.
      const long cut = 64L * (kTop - n);
      for (int k = 0; k < kSeriesCoefficients; ++k) {
        table[0][level][k] = ShiftRight(kTop, odd[k], cut);
        table[1][level][k] = ShiftRight(kTop, factorial[2 * k + 1], cut);
        table[2][level][k] = ShiftRight(kTop, factorial[2 * k], cut);
      }
    }
  }
};

}  // namespace

// The tables are built on the first call and stay valid afterwards. The numeric values of Series
// select the row, so both orders must change together.
const Fixed* SeriesCoefficients(Series series, int n) {
  static const Coefficients coefficients;
  return coefficients.table[static_cast<int>(series)][LevelOf(n)];
}

// Finds the first k with c_k * bound^k below a quarter of the last fraction bit; terms 0 to k - 1
// then suffice. For n = 2, cosine and bound 2^-10, term 5 is about 2^-71.8, under 2^-66, so the
// result is 5.
int SeriesTerms(Series series, int n, double bound) {
  const double limit = -(64.0 * (n - 1) + 2);
  double log_coefficient = 0;  // log2 c_k
  for (int k = 1; k < kSeriesCoefficients; ++k) {
    switch (series) {
      case Series::kArctangent:
        log_coefficient = -std::log2(2.0 * k + 1);
        break;
      case Series::kSine:
        log_coefficient -= std::log2((2.0 * k) * (2.0 * k + 1));
        break;
      case Series::kCosine:
        log_coefficient -= std::log2((2.0 * k - 1) * (2.0 * k));
        break;
    }
    if (log_coefficient + k * std::log2(bound) < limit) return k;
  }
  return kSeriesCoefficients;
}

// Rounds a * 2^scale to Extended only if every value within `error` units of a's last bit rounds
// alike; otherwise the result is empty.
std::optional<Extended> RoundIfDetermined(int n, const Fixed& a, long scale, std::uint64_t error,
                                          bool negative) {
  const int top = LeadingBit(n, a);
  if (top < 0) return std::nullopt;
  const long fraction_bits = 64L * (n - 1);
  const long leading_exponent = top + scale - fraction_bits;
  // Denormals lose one bit per exponent step: -16383 leaves 63 bits.
  const long precision = leading_exponent >= -16382 ? 64 : leading_exponent + 16446;
  const long dropped = top - precision + 1;  // bits below the rounding place
  // The error must stay below an eighth of the last kept bit, and the half bit must fit in n
  // limbs.
  if (dropped < 8 || dropped >= 64L * n - 1 ||
      static_cast<long>(std::bit_width(error)) > dropped - 3) {
    return std::nullopt;
  }
  const Fixed e = FromInteger(1, error);
  if (Compare(n, a, e) < 0) return std::nullopt;
  Fixed half;
  half.limb[(dropped - 1) / 64] = std::uint64_t{1} << ((dropped - 1) % 64);
  // Adding half and shifting rounds each end of the interval to the kept precision.
  const Fixed low = ShiftRight(n, Add(n, Subtract(n, a, e), half), dropped);
  // The error is strict: the value lies in (a - error, a + error).
  const Fixed below_high = FromInteger(1, error == 0 ? 0 : error - 1);
  const Fixed high = ShiftRight(n, Add(n, Add(n, a, below_high), half), dropped);
  if (Compare(n, low, high) != 0) return std::nullopt;
  // Every value in the interval rounds as a does with something below its last bit (the set
  // lowest bit here).
  const Fixed bits = ShiftRight(n, a, dropped - 3);
  const extended::Uint128 significand =
      ((extended::Uint128{bits.limb[1]} << 64) | bits.limb[0]) | 1;
  ExtendedFlags ignored;
  // The exponent passed is the biased weight of bit 127 of the significand.
  return extended::RoundPack(
      negative,
      static_cast<std::int32_t>(dropped - 3 + scale - fraction_bits + extended::kBias + 127),
      significand, ignored);
}

// An undetermined rounding becomes the default NaN with `invalid` raised; otherwise the flags stay
// as they were.
Extended RoundedOrInvalid(std::optional<Extended> rounded, ExtendedFlags& flags) {
  if (rounded) return *rounded;
  flags.invalid = true;
  return extended::kDefaultNaN;
}

}  // namespace grating::wide
