// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "optics/extended.h"

namespace grating::extended {

__extension__ typedef unsigned __int128 Uint128;

inline constexpr int kBias = 16383;
inline constexpr int kExponentAll = 0x7FFF;  // infinities and NaNs
inline constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
inline constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;

// What an encoding holds, as the x87 unit reads it. Unnormals, pseudo-infinities and pseudo-NaNs
// (an integer bit missing where the exponent needs it) are unsupported: an invalid operand.
enum class Kind { kZero, kFinite, kInfinity, kQuietNaN, kSignalingNaN, kUnsupported };

// A finite value: significand x 2^(exponent - 16383 - 63), the significand normalised (bit 63 set)
// with the exponent below 1 for subnormals; a zero significand stays zero with the exponent 1.
struct Unpacked {
  bool negative;
  std::int32_t exponent;
  std::uint64_t significand;
};

Kind KindOf(Extended value);
Unpacked Unpack(Extended value);

constexpr bool IsNaNKind(Kind kind) {
  return kind == Kind::kQuietNaN || kind == Kind::kSignalingNaN || kind == Kind::kUnsupported;
}

inline constexpr Extended kDefaultNaN = ExtendedFromBits(0xFFFF, 0xC000'0000'0000'0000);
constexpr Extended Infinity(bool negative) {
  return ExtendedFromBits(negative ? 0xFFFF : 0x7FFF, kIntegerBit);
}
constexpr Extended Zero(bool negative) { return ExtendedFromBits(negative ? 0x8000 : 0, 0); }

// The result of an operation with a NaN or unsupported operand (b is ignored when `binary` is
// false), as the unit gives it: invalid for a signaling NaN or an unsupported encoding; the
// default NaN for an unsupported one; else the one NaN, or the one the unit prefers, made quiet.
Extended PropagateNaN(Extended a, Kind a_kind, Extended b, Kind b_kind, ExtendedFlags& flags);

// The one rounding of every operation: the exact value significand x 2^(exponent - 16383 - 127),
// rounded to 64 bits at nearest, ties to even, with subnormals below exponent 1 and overflow to
// an infinity. `significand` need not be normalised; zero gives a zero of the given sign.
Extended RoundPack(bool negative, std::int32_t exponent, Uint128 significand, ExtendedFlags& flags);

// Shifts right, keeping a set lowest bit when any set bit is shifted out.
constexpr Uint128 ShiftRightJamming(Uint128 value, std::int64_t count) {
  if (count <= 0) return value;
  if (count >= 128) return value != 0 ? 1 : 0;
  const Uint128 lost = value & ((Uint128{1} << count) - 1);
  return (value >> count) | (lost != 0 ? 1 : 0);
}

}  // namespace grating::extended
