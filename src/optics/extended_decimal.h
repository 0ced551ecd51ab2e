// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "optics/extended.h"

namespace grating {

// The decimal digits d1 d2 ... dn of a value d1.d2...dn x 10^exponent.
struct ExtendedDecimal {
  std::string digits;
  int exponent;
};

// digits x 10^exponent10 (digits: decimal digits only, leading zeros allowed), rounded once to
// nearest-even with the subnormals of the 80-bit range; a zero keeps the sign. Nothing when the
// rounded magnitude is beyond the largest finite value.
std::optional<Extended> DecimalToExtended(bool negative, std::string_view digits, int exponent10);

// |x| (finite) to `significant_digits` digits (1 to 38), rounded to nearest-even from the exact
// value; zero gives zeros and the exponent 0.
ExtendedDecimal ExtendedToDecimal(Extended x, int significant_digits);

}  // namespace grating
