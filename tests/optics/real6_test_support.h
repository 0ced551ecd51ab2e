#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "optics/extended.h"

namespace grating::test {

using Bytes = std::array<std::uint8_t, 6>;

// The 64-bit significand (with its integer bit) of an HardwareExtended.
inline std::uint64_t SignificandOf(HardwareExtended value) {
  std::uint64_t significand = 0;
  std::memcpy(&significand, &value, sizeof significand);
  return significand;
}

// The sign (bit 15) and the biased exponent (bits 0..14) of an HardwareExtended.
inline std::uint16_t SignExponentOf(HardwareExtended value) {
  std::uint16_t sign_exponent = 0;
  std::memcpy(&sign_exponent, reinterpret_cast<const unsigned char*>(&value) + 8,
              sizeof sign_exponent);
  return sign_exponent;
}

inline HardwareExtended ExtendedFromBits(std::uint64_t significand, std::uint16_t sign_exponent) {
  HardwareExtended value = 0;
  std::memcpy(&value, &significand, sizeof significand);
  std::memcpy(reinterpret_cast<unsigned char*>(&value) + 8, &sign_exponent, sizeof sign_exponent);
  return value;
}

}  // namespace grating::test
