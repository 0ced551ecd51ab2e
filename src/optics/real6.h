// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "optics/extended.h"

namespace grating {

// The 6-byte real in which every stored real value is held. Bytes in memory order:
//   0     exponent e, biased by 129; e = 0 means zero whatever the other bytes hold
//   1..4  fraction bits 0..31 (least significant first)
//   5     bits 0..6: fraction bits 32..38; bit 7: sign (1 = negative)
// For e != 0 the value is (-1)^sign * (1 + f / 2^39) * 2^(e - 129): a 40-bit significand,
// magnitudes from 2^-128 up to (but excluding) 2^127.
struct Real6 {
  std::array<std::uint8_t, 6> bytes{};

  friend bool operator==(const Real6&, const Real6&) = default;
};
static_assert(sizeof(Real6) == 6);

// Exact; e = 0 gives +0.
Extended Widen(Real6 value);

// Rounds to 40 significant bits, ties away from zero; magnitudes below 2^-128 give +0.
// Empty when the value cannot be held: a magnitude of 2^127 or more, an infinity or a NaN.
std::optional<Real6> Narrow(Extended value);

}  // namespace grating
