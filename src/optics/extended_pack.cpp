// SPDX-License-Identifier: MIT
#include "optics/internal/extended_pack.h"

#include <bit>

namespace grating::extended {

Kind KindOf(Extended value) {
  const int exponent = value.sign_exponent & kExponentAll;
  const bool integer_bit = (value.significand & kIntegerBit) != 0;
  if (exponent == kExponentAll) {
    if (!integer_bit) return Kind::kUnsupported;
    if (value.significand == kIntegerBit) return Kind::kInfinity;
    return (value.significand & kQuietBit) != 0 ? Kind::kQuietNaN : Kind::kSignalingNaN;
  }
  if (exponent == 0) return value.significand == 0 ? Kind::kZero : Kind::kFinite;
  return integer_bit ? Kind::kFinite : Kind::kUnsupported;
}

Unpacked Unpack(Extended value) {
  // Exponent 0 scales as exponent 1; a set integer bit there (a pseudo-denormal) is taken as it is.
  const int field = value.sign_exponent & kExponentAll;
  // Zero has no leading bit to bring up, and the shift by 64 it would ask for is undefined.
  if (value.significand == 0) return Unpacked{IsNegative(value), 1, 0};
  const int shift = std::countl_zero(value.significand);
  // The smallest subnormal, significand 1, moves up by 63 and gets the exponent 1 - 63 = -62.
  return Unpacked{IsNegative(value), (field == 0 ? 1 : field) - shift, value.significand << shift};
}

Extended PropagateNaN(Extended a, Kind a_kind, Extended b, Kind b_kind, ExtendedFlags& flags) {
  if (a_kind == Kind::kUnsupported || b_kind == Kind::kUnsupported) {
    flags.invalid = true;
    return kDefaultNaN;
  }
  if (a_kind == Kind::kSignalingNaN || b_kind == Kind::kSignalingNaN) flags.invalid = true;
  const auto quiet = [](Extended nan) {
    return ExtendedFromBits(nan.sign_exponent, nan.significand | kQuietBit);
  };
  const bool a_nan = IsNaNKind(a_kind);
  const bool b_nan = IsNaNKind(b_kind);
  if (a_nan && b_nan) {
    // A quiet NaN goes before a signaling one; else the larger significand, and of two equal
    // ones the positive.
    if (a_kind != b_kind) return quiet(a_kind == Kind::kQuietNaN ? a : b);
    // Both are of the same kind here, so their quiet bits agree and the significands can be
    // compared before quieting.
    if (a.significand != b.significand) return quiet(a.significand > b.significand ? a : b);
    return quiet(IsNegative(a) ? b : a);
  }
  // Relies on the caller having found at least one NaN: when a is not one, b is returned without a
  // test.
  return quiet(a_nan ? a : b);
}

// Brings the leading bit up to bit 127, moves a subnormal down to its fixed scale, and only then
// rounds the high word by the low one, so that rounding happens once.
Extended RoundPack(bool negative, std::int32_t exponent, Uint128 significand, ExtendedFlags& flags) {
  if (significand == 0) return Zero(negative);
  const auto high_word = static_cast<std::uint64_t>(significand >> 64);
  const int leading_zeros = high_word != 0
                                ? std::countl_zero(high_word)
                                : 64 + std::countl_zero(static_cast<std::uint64_t>(significand));
  significand <<= leading_zeros;
  std::int64_t biased = std::int64_t{exponent} - leading_zeros;
  if (biased < 1) {
    // Exponent 1 is the lowest scale the format has, so a biased exponent of -62 means a shift by
    // 63, which leaves 1 in the high word for the smallest subnormal. Jamming keeps the lost bits
    // visible to the tie test below.
    significand = ShiftRightJamming(significand, 1 - biased);
    biased = 0;
  }
  std::uint64_t kept = static_cast<std::uint64_t>(significand >> 64);
  const auto rest = static_cast<std::uint64_t>(significand);
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  if (rest > kHalf || (rest == kHalf && (kept & 1) != 0)) {
    ++kept;
    if (kept == 0) {  // 1.111...1 carried into the next power of two
      kept = kIntegerBit;
      ++biased;
    }
  }
  // A subnormal that rounded up to the smallest normal takes its exponent.
  if (biased == 0 && (kept & kIntegerBit) != 0) biased = 1;
  // Tested after rounding, since the carry can lift the largest finite exponent to 0x7FFF.
  if (biased >= kExponentAll) {
    flags.overflow = true;
    return Infinity(negative);
  }
  // A magnitude of half the smallest subnormal or less rounds to zero; it keeps its sign and no
  // flag is raised.
  if (kept == 0) return Zero(negative);
  return ExtendedFromBits(static_cast<std::uint16_t>((negative ? 0x8000 : 0) | biased), kept);
}

}  // namespace grating::extended
