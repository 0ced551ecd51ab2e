// SPDX-License-Identifier: MIT
#pragma once

#include <bit>
#include <compare>
#include <cstdint>

namespace grating {

// The 80-bit extended format: sign, 15-bit exponent biased by 16383, 64-bit significand with an
// explicit integer bit (bit 63). Exponent 0 holds zero and the subnormals; 0x7FFF infinities/NaNs.
// Every computation of the program is done in it, in software, the same on every processor.
struct Extended {
  std::uint64_t significand = 0;
  std::uint16_t sign_exponent = 0;  // bit 15 the sign, bits 14..0 the biased exponent

  // The same 80 bits (not numeric equality: +0 and -0 differ here; see Compare).
  friend constexpr bool operator==(const Extended&, const Extended&) = default;
};

constexpr Extended ExtendedFromBits(std::uint16_t sign_exponent, std::uint64_t significand) {
  return Extended{significand, sign_exponent};
}

// The faults an operation raised; underflow and inexact are not kept.
struct ExtendedFlags {
  bool invalid = false;
  bool division_by_zero = false;
  bool overflow = false;
  constexpr bool Any() const { return invalid || division_by_zero || overflow; }
};

// Each operation rounds its exact result once to nearest, ties to even, at 64 bits over the whole
// exponent range with its subnormals, and ORs its faults into `flags` (never clears them). A fault
// gives what the masked x87 unit gives: an infinity or its default NaN.
[[nodiscard]] Extended Add(Extended a, Extended b, ExtendedFlags& flags);
[[nodiscard]] Extended Subtract(Extended a, Extended b, ExtendedFlags& flags);
[[nodiscard]] Extended Multiply(Extended a, Extended b, ExtendedFlags& flags);
[[nodiscard]] Extended Divide(Extended a, Extended b, ExtendedFlags& flags);
[[nodiscard]] Extended SquareRoot(Extended a, ExtendedFlags& flags);

// Numeric order: -0 equals +0; a NaN (or an encoding the unit does not accept) is unordered.
[[nodiscard]] std::partial_ordering Compare(Extended a, Extended b);
[[nodiscard]] inline bool Less(Extended a, Extended b) { return Compare(a, b) < 0; }
[[nodiscard]] inline bool LessOrEqual(Extended a, Extended b) { return Compare(a, b) <= 0; }
[[nodiscard]] inline bool Greater(Extended a, Extended b) { return Compare(a, b) > 0; }
[[nodiscard]] inline bool GreaterOrEqual(Extended a, Extended b) { return Compare(a, b) >= 0; }

// Exact: every 64-bit integer fits the 64-bit significand.
constexpr Extended ExtendedFromInteger(std::int64_t value) {
  if (value == 0) return Extended{};
  const bool negative = value < 0;
  const auto bits = static_cast<std::uint64_t>(value);
  const std::uint64_t magnitude = negative ? std::uint64_t{0} - bits : bits;
  const int shift = std::countl_zero(magnitude);
  const int biased = 16383 + 63 - shift;
  return ExtendedFromBits(static_cast<std::uint16_t>((negative ? 0x8000 : 0) | biased),
                          magnitude << shift);
}

// A whole number as the integer store of the unit makes it: nearest with ties to even, or toward
// zero. A NaN or a value beyond 32 bits raises invalid and gives the integer indefinite, -2^31.
enum class IntegerRounding { kNearestEven, kTowardZero };
[[nodiscard]] std::int32_t ExtendedToInteger(Extended value, IntegerRounding rounding,
                                             ExtendedFlags& flags);

constexpr bool IsNegative(Extended value) { return (value.sign_exponent & 0x8000) != 0; }
constexpr Extended Negate(Extended value) {
  return ExtendedFromBits(static_cast<std::uint16_t>(value.sign_exponent ^ 0x8000),
                          value.significand);
}

inline constexpr Extended kExtendedZero{};
inline constexpr Extended kExtendedOne = ExtendedFromInteger(1);

}  // namespace grating
