// SPDX-License-Identifier: MIT
#include "optics/extended.h"
#include "optics/internal/extended_pack.h"

namespace grating {

using extended::Kind;
using extended::Uint128;

Extended Multiply(Extended a, Extended b, ExtendedFlags& flags) {
  const Kind a_kind = extended::KindOf(a);
  const Kind b_kind = extended::KindOf(b);
  if (IsNaNKind(a_kind) || IsNaNKind(b_kind)) {
    return extended::PropagateNaN(a, a_kind, b, b_kind, flags);
  }
  const bool negative = IsNegative(a) != IsNegative(b);
  if (a_kind == Kind::kInfinity || b_kind == Kind::kInfinity) {
    // Infinity times zero is invalid; this must be tested before the zero case below, which would
    // return a plain zero.
    if (a_kind == Kind::kZero || b_kind == Kind::kZero) {
      flags.invalid = true;
      return extended::kDefaultNaN;
    }
    return extended::Infinity(negative);
  }
  if (a_kind == Kind::kZero || b_kind == Kind::kZero) return extended::Zero(negative);

  const extended::Unpacked x = extended::Unpack(a);
  const extended::Unpacked y = extended::Unpack(b);
  // The exact 128-bit product of two significands of 1.xxx x 2^63 is 1.xxx x 2^126 or more.
  const Uint128 product = Uint128{x.significand} * y.significand;
  // The product's own scale has 2^-126 where RoundPack expects 2^-127, hence the + 1. For 1 x 1 it
  // passes 16384 with the product 2^126, whose one leading zero brings the exponent back to 16383.
  return extended::RoundPack(negative, x.exponent + y.exponent - extended::kBias + 1, product,
                             flags);
}

}  // namespace grating
