// SPDX-License-Identifier: MIT
#include "optics/extended.h"
#include "optics/internal/extended_pack.h"

namespace grating {

using extended::Kind;
using extended::Uint128;

Extended Divide(Extended a, Extended b, ExtendedFlags& flags) {
  const Kind a_kind = extended::KindOf(a);
  const Kind b_kind = extended::KindOf(b);
  // Unsupported encodings count as NaNs here, so the tests below see only zeros, finite values and
  // infinities.
  if (IsNaNKind(a_kind) || IsNaNKind(b_kind)) {
    return extended::PropagateNaN(a, a_kind, b, b_kind, flags);
  }
  const bool negative = IsNegative(a) != IsNegative(b);
  if (a_kind == Kind::kInfinity) {
    if (b_kind == Kind::kInfinity) {
      flags.invalid = true;
      return extended::kDefaultNaN;
    }
    return extended::Infinity(negative);
  }
  if (b_kind == Kind::kInfinity) return extended::Zero(negative);
  if (b_kind == Kind::kZero) {
    if (a_kind == Kind::kZero) {
      flags.invalid = true;
      return extended::kDefaultNaN;
    }
    // Only a finite nonzero dividend gets this far; infinity over zero has already returned an
    // infinity without the flag.
    flags.division_by_zero = true;
    return extended::Infinity(negative);
  }
  if (a_kind == Kind::kZero) return extended::Zero(negative);

  const extended::Unpacked x = extended::Unpack(a);
  const extended::Unpacked y = extended::Unpack(b);
  // 64 quotient bits with the leading one at bit 63, then 64 more, then whether anything remains.
  const bool smaller = x.significand < y.significand;
  // Both significands have bit 63 set, so this choice of shift keeps high between 2^63 and 2^64 -
  // 1. For 1 / 3 the dividend's significand is the smaller, so it moves by 64 and the exponent
  // becomes 16383 - 16384 + 16383 - 1 = 16381.
  const Uint128 numerator = Uint128{x.significand} << (smaller ? 64 : 63);
  const Uint128 high = numerator / y.significand;
  const Uint128 remainder = numerator % y.significand;
  // The remainder is below a 64-bit divisor, so it can move up 64 bits without loss and low stays
  // within 64 bits.
  const Uint128 low = (remainder << 64) / y.significand;
  const bool rest = (remainder << 64) % y.significand != 0;
  const Uint128 quotient = (high << 64) | low | (rest ? 1 : 0);
  const std::int32_t exponent = x.exponent - y.exponent + extended::kBias - (smaller ? 1 : 0);
  return extended::RoundPack(negative, exponent, quotient, flags);
}

}  // namespace grating
