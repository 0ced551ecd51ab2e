// SPDX-License-Identifier: MIT
#include <limits>

#include "optics/extended.h"
#include "optics/internal/extended_pack.h"

namespace grating {

using extended::Kind;
using extended::Uint128;

std::int32_t ExtendedToInteger(Extended value, IntegerRounding rounding, ExtendedFlags& flags) {
  constexpr std::int32_t kIndefinite = std::numeric_limits<std::int32_t>::min();
  const Kind kind = extended::KindOf(value);
  if (kind == Kind::kZero) return 0;
  if (kind != Kind::kFinite) {
    flags.invalid = true;
    return kIndefinite;
  }
  const extended::Unpacked x = extended::Unpack(value);
  // The magnitude as whole and fraction: x = significand x 2^(exponent - 16383 - 63).
  const std::int32_t shift = extended::kBias + 63 - x.exponent;  // fraction bits
  if (shift <= 64 - 33) {  // 2^32 or more: beyond 32 bits whatever the rounding
    flags.invalid = true;
    return kIndefinite;
  }
  // Whole part in the high word, the fraction in the low word (shifted out bits jammed).
  const Uint128 scaled = extended::ShiftRightJamming(Uint128{x.significand} << 64, shift);
  std::uint64_t whole = static_cast<std::uint64_t>(scaled >> 64);
  const auto fraction = static_cast<std::uint64_t>(scaled);
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  if (rounding == IntegerRounding::kNearestEven &&
      (fraction > kHalf || (fraction == kHalf && (whole & 1) != 0))) {
    ++whole;
  }
  const std::uint64_t limit = x.negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  if (whole > limit) {
    flags.invalid = true;
    return kIndefinite;
  }
  return x.negative ? static_cast<std::int32_t>(std::uint64_t{0} - whole)
                    : static_cast<std::int32_t>(whole);
}

}  // namespace grating
