// SPDX-License-Identifier: MIT
// Real to text against an exact reference: the value in rational arithmetic, taken to 18
// significant digits, then to the decimals with a first dropped digit of 5 or more rounding up.
#include <gmp.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "optics/extended.h"
#include "platform/text/number_text.h"

namespace {


enum class Tie { kUp, kEven };

// The text that a value must give, with an exact tie at the 18th digit taken either way.
std::string Reference(long double x, int width, int decimals, Tie tie) {
  std::string core;
  if (x < 0) core = "-";
  mpz_t n, power, remainder;
  mpz_inits(n, power, remainder, nullptr);
  if (x != 0) {
    int binary_exponent = 0;
    const long double fraction = std::frexp(std::fabs(x), &binary_exponent);
    const auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    binary_exponent -= 64;  // |x| = significand * 2^binary_exponent
    mpq_t exact, scaled;
    mpq_inits(exact, scaled, nullptr);
    mpz_import(n, 1, 1, sizeof significand, 0, 0, &significand);
    mpq_set_z(exact, n);
    if (binary_exponent >= 0) {
      mpq_mul_2exp(exact, exact, static_cast<mp_bitcnt_t>(binary_exponent));
    } else {
      mpq_div_2exp(exact, exact, static_cast<mp_bitcnt_t>(-binary_exponent));
    }
    // Find E with 10^E <= |x| < 10^(E+1), then N = |x| * 10^(17-E) rounded to an integer.
    long e = static_cast<long>(std::floor(std::log10(std::fabs(x))));
    for (;;) {
      mpq_set(scaled, exact);
      const long shift = 17 - e;
      mpz_ui_pow_ui(power, 10, static_cast<unsigned long>(std::labs(shift)));
      mpq_t p;
      mpq_init(p);
      mpq_set_z(p, power);
      if (shift >= 0) mpq_mul(scaled, scaled, p); else mpq_div(scaled, scaled, p);
      mpq_clear(p);
      // scaled must lie in [10^17, 10^18)
      mpz_ui_pow_ui(power, 10, 17);
      if (mpq_cmp_z(scaled, power) < 0) { --e; continue; }
      mpz_ui_pow_ui(power, 10, 18);
      if (mpq_cmp_z(scaled, power) >= 0) { ++e; continue; }
      break;
    }
    // Round scaled to an integer, to nearest; an exact half goes up or to even.
    mpz_fdiv_qr(n, remainder, mpq_numref(scaled), mpq_denref(scaled));
    mpz_mul_2exp(remainder, remainder, 1);
    const int half = mpz_cmp(remainder, mpq_denref(scaled));
    if (half > 0 || (half == 0 && (tie == Tie::kUp || mpz_odd_p(n)))) mpz_add_ui(n, n, 1);
    mpq_clears(exact, scaled, nullptr);
    // The value is now n * 10^(e - 17); bring it to `decimals` decimals.
    const long drop = -static_cast<long>(decimals) - (e - 17);
    if (drop <= 0) {
      mpz_ui_pow_ui(power, 10, static_cast<unsigned long>(-drop));
      mpz_mul(n, n, power);
    } else {
      mpz_ui_pow_ui(power, 10, static_cast<unsigned long>(drop - 1));
      mpz_fdiv_q(n, n, power);
      const unsigned long first_dropped = mpz_fdiv_ui(n, 10);
      mpz_fdiv_q_ui(n, n, 10);
      if (first_dropped >= 5) mpz_add_ui(n, n, 1);
    }
  }
  std::string digits(mpz_sizeinbase(n, 10) + 2, '\0');
  mpz_get_str(digits.data(), 10, n);
  digits.resize(std::strlen(digits.c_str()));
  mpz_clears(n, power, remainder, nullptr);
  if (digits.size() < static_cast<std::size_t>(decimals) + 1) {
    digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
  }
  core += digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
  if (decimals > 0) core += "." + digits.substr(digits.size() - static_cast<std::size_t>(decimals));
  if (core.size() < static_cast<std::size_t>(width)) {
    core.insert(0, static_cast<std::size_t>(width) - core.size(), ' ');
  }
  return core;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 12) return 0;
  long double x = 0;
  std::memcpy(&x, data, 10);  // the 80 bits of an Extended, in memory order
  if (!std::isfinite(x)) return 0;
  const int width = data[10] % 64;
  const int decimals = data[11] % 32;
  grating::Extended value;
  std::memcpy(&value.significand, data, 8);
  std::memcpy(&value.sign_exponent, data + 8, 2);
  const std::string text = grating::RealToText(value, width, decimals);
  if (text != Reference(x, width, decimals, Tie::kUp) &&
      text != Reference(x, width, decimals, Tie::kEven)) {
    std::fprintf(stderr, "RealToText(%.21Lg, %d, %d) gave \"%s\", expected \"%s\"\n", x, width,
                 decimals, text.c_str(), Reference(x, width, decimals, Tie::kUp).c_str());
    std::abort();
  }
  return 0;
}
