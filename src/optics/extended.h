#pragma once

#include <cstdint>

namespace grating {

// The 80-bit extended format: sign, 15-bit exponent biased by 16383, 64-bit significand with an
// explicit integer bit (bit 63). Exponent 0 holds zero and the subnormals; 0x7FFF infinities/NaNs.
struct Extended {
  std::uint64_t significand = 0;
  std::uint16_t sign_exponent = 0;  // bit 15 the sign, bits 14..0 the biased exponent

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

// The hardware type the program still computes in until every user moves to Extended.
using HardwareExtended = long double;

}  // namespace grating
