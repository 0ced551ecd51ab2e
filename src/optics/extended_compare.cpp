// SPDX-License-Identifier: MIT
#include "optics/extended.h"
#include "optics/internal/extended_pack.h"

namespace grating {

using extended::Kind;

// Settles unordered operands and two zeros first, then differing signs, and only then compares
// magnitudes, each packed into one 128-bit integer with the exponent above the significand.
std::partial_ordering Compare(Extended a, Extended b) {
  const Kind a_kind = extended::KindOf(a);
  const Kind b_kind = extended::KindOf(b);
  if (IsNaNKind(a_kind) || IsNaNKind(b_kind)) return std::partial_ordering::unordered;
  if (a_kind == Kind::kZero && b_kind == Kind::kZero) return std::partial_ordering::equivalent;
  // Magnitudes order as (exponent, significand), a pseudo-denormal counting as exponent 1.
  const auto magnitude = [](Extended x) {
    const int field = x.sign_exponent & extended::kExponentAll;
    const int exponent = field == 0 && (x.significand & extended::kIntegerBit) != 0 ? 1 : field;
    return (extended::Uint128{static_cast<std::uint64_t>(exponent)} << 64) | x.significand;
  };
  const bool a_negative = IsNegative(a) && a_kind != Kind::kZero;
  const bool b_negative = IsNegative(b) && b_kind != Kind::kZero;
  if (a_negative != b_negative) {
    return a_negative ? std::partial_ordering::less : std::partial_ordering::greater;
  }
  const auto order = magnitude(a) <=> magnitude(b);
  // Of two negatives, the one with the larger magnitude is the smaller number. For -2 and -1 the
  // magnitudes give greater, and 0 <=> order reverses that to less.
  return a_negative ? 0 <=> order : order;
}

}  // namespace grating
