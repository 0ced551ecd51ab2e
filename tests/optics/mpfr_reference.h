// SPDX-License-Identifier: MIT
#pragma once
// MPFR as the reference for the correctly rounded functions and the decimal conversions: a 64-bit
// precision with the exponent range and the subnormals of the 80-bit format. Tests only.

#include <bit>
#include <cstdint>  // before mpfr.h, for its intmax_t functions
#include <cstdio>
#include <cstdlib>

#include <gmp.h>
#include <mpfr.h>

#include "optics/extended.h"

namespace grating::mpfr {

// Sets the 80-bit exponent range for as long as it lives.
class Range {
 public:
  Range() : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()) {
    mpfr_set_emin(-16444);  // the smallest subnormal, 2^-16445, is 0.5 x 2^-16444
    mpfr_set_emax(16384);
  }
  ~Range() {
    mpfr_set_emin(emin_);
    mpfr_set_emax(emax_);
  }
  Range(const Range&) = delete;
  Range& operator=(const Range&) = delete;

 private:
  mpfr_exp_t emin_;
  mpfr_exp_t emax_;
};

// A 64-bit MPFR number.
class Number {
 public:
  Number() { mpfr_init2(value_, 64); }
  ~Number() { mpfr_clear(value_); }
  Number(const Number&) = delete;
  Number& operator=(const Number&) = delete;
  mpfr_ptr get() { return value_; }

 private:
  mpfr_t value_;
};

// x exactly (a finite value, an infinity or a NaN).
inline void Set(mpfr_ptr r, Extended x) {
  const int field = x.sign_exponent & 0x7FFF;
  const bool negative = IsNegative(x);
  if (field == 0x7FFF) {
    if ((x.significand << 1) == 0) {
      mpfr_set_inf(r, negative ? -1 : 1);
    } else {
      mpfr_set_nan(r);
    }
    return;
  }
  mpfr_set_uj_2exp(r, x.significand, (field == 0 ? 1 : field) - 16383 - 63, MPFR_RNDN);
  if (negative) mpfr_neg(r, r, MPFR_RNDN);
  if (x.significand == 0) mpfr_setsign(r, r, negative, MPFR_RNDN);
}

// The Extended holding r, which must already be rounded to the 80-bit format (see Round).
inline Extended Get(mpfr_srcptr r) {
  const std::uint16_t sign = mpfr_signbit(r) ? std::uint16_t{0x8000} : std::uint16_t{0};
  if (mpfr_nan_p(r)) return ExtendedFromBits(0xFFFF, 0xC000000000000000);
  if (mpfr_inf_p(r)) return ExtendedFromBits(sign | 0x7FFF, std::uint64_t{1} << 63);
  if (mpfr_zero_p(r)) return ExtendedFromBits(sign, 0);
  mpz_t z;
  mpz_init(z);
  long exponent = mpfr_get_z_2exp(z, r);  // r = z 2^exponent
  mpz_abs(z, z);
  const long excess = static_cast<long>(mpz_sizeinbase(z, 2)) - 64;
  if (excess > 0) {
    mpz_fdiv_q_2exp(z, z, static_cast<mp_bitcnt_t>(excess));  // only zero bits go
    exponent += excess;
  }
  std::uint64_t m = mpz_get_ui(z);
  if constexpr (sizeof(unsigned long) < 8) std::abort();
  mpz_clear(z);
  const int shift = std::countl_zero(m);
  m <<= shift;
  exponent -= shift;
  long biased = exponent + 63 + 16383;
  if (biased <= 0) {
    m >>= 1 - biased;
    biased = 0;
  }
  return ExtendedFromBits(static_cast<std::uint16_t>(sign | biased), m);
}

// The result of an MPFR function computed into r with ternary value t, rounded to the format.
inline Extended Round(mpfr_ptr r, int t) {
  t = mpfr_check_range(r, t, MPFR_RNDN);
  mpfr_subnormalize(r, t, MPFR_RNDN);
  return Get(r);
}

}  // namespace grating::mpfr
