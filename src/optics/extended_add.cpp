// SPDX-License-Identifier: MIT
#include <utility>

#include "optics/extended.h"
#include "optics/internal/extended_pack.h"

namespace grating {
namespace {

using extended::Kind;
using extended::Uint128;

// a + b with b's sign flipped when `subtract`; a NaN operand keeps its own sign.
Extended AddSigned(Extended a, Extended b, bool subtract, ExtendedFlags& flags) {
  const Kind a_kind = extended::KindOf(a);
  const Kind b_kind = extended::KindOf(b);
  if (IsNaNKind(a_kind) || IsNaNKind(b_kind)) {
    return extended::PropagateNaN(a, a_kind, b, b_kind, flags);
  }
  const bool a_negative = IsNegative(a);
  const bool b_negative = IsNegative(b) != subtract;
  if (a_kind == Kind::kInfinity || b_kind == Kind::kInfinity) {
    if (a_kind == Kind::kInfinity && b_kind == Kind::kInfinity && a_negative != b_negative) {
      flags.invalid = true;
      return extended::kDefaultNaN;
    }
    return extended::Infinity(a_kind == Kind::kInfinity ? a_negative : b_negative);
  }
  if (a_kind == Kind::kZero && b_kind == Kind::kZero) {
    return extended::Zero(a_negative && b_negative);
  }

  // Both significands at bit 126, with 62 bits below for what the alignment shifts out.
  constexpr int kPlace = 62;
  extended::Unpacked x = a_kind == Kind::kZero ? extended::Unpacked{a_negative, 1, 0}
                                               : extended::Unpack(a);
  extended::Unpacked y = b_kind == Kind::kZero ? extended::Unpacked{b_negative, 1, 0}
                                               : extended::Unpack(b);
  x.negative = a_negative;
  y.negative = b_negative;
  if (y.exponent > x.exponent) std::swap(x, y);
  const Uint128 larger = Uint128{x.significand} << kPlace;
  const Uint128 smaller =
      extended::ShiftRightJamming(Uint128{y.significand} << kPlace, x.exponent - y.exponent);
  // The result's scale: bit 127 of the sum stands for 2^(exponent of x + 1 - 16383).
  const std::int32_t exponent = x.exponent + 127 - 63 - kPlace;
  if (x.negative == y.negative) {
    return extended::RoundPack(x.negative, exponent, larger + smaller, flags);
  }
  if (larger == smaller) return extended::Zero(false);
  if (larger > smaller) return extended::RoundPack(x.negative, exponent, larger - smaller, flags);
  return extended::RoundPack(y.negative, exponent, smaller - larger, flags);
}

}  // namespace

Extended Add(Extended a, Extended b, ExtendedFlags& flags) { return AddSigned(a, b, false, flags); }

Extended Subtract(Extended a, Extended b, ExtendedFlags& flags) {
  return AddSigned(a, b, true, flags);
}

}  // namespace grating
