#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "optics/extended.h"
#include "x87_reference.h"

namespace grating::test {

using Bytes = std::array<std::uint8_t, 6>;

// The x87 unit's values stand for Extended ones in the tables of cases: the same 80 bits.
using x87::FromHardware;
using x87::ToHardware;

// The 64-bit significand (with its integer bit) of an Extended.
inline std::uint64_t SignificandOf(Extended value) { return value.significand; }
inline std::uint64_t SignificandOf(long double value) { return FromHardware(value).significand; }

// The sign (bit 15) and the biased exponent (bits 0..14) of an Extended.
inline std::uint16_t SignExponentOf(Extended value) { return value.sign_exponent; }
inline std::uint16_t SignExponentOf(long double value) {
  return FromHardware(value).sign_exponent;
}

// Near enough for a message or a tolerance.
inline double Double(Extended value) { return static_cast<double>(ToHardware(value)); }

inline long double ExtendedFromBits(std::uint64_t significand, std::uint16_t sign_exponent) {
  return ToHardware(grating::ExtendedFromBits(sign_exponent, significand));
}

}  // namespace grating::test
