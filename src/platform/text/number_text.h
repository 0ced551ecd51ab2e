// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "optics/extended.h"

namespace grating {

// The result of a text conversion: the value, and 0 on success or the 1-based position of the
// offending character (length + 1 when the text ends too early). A failure gives the value 0.
struct RealFromText {
  Extended value;
  int position;
};
struct IntegerFromText {
  std::int32_t value;
  int position;
};

// Leading blanks, an optional sign, digits with an optional decimal point, an optional exponent
// (E or e, optional sign, digits, magnitude at most 4998); rounded once, correctly, to Extended.
RealFromText TextToReal(std::string_view text);

// Leading blanks, an optional sign, decimal digits or $ and hexadecimal digits; 32-bit signed.
IntegerFromText TextToInteger(std::string_view text);

// Decimal digits, a minus sign before negatives, no blanks.
std::string IntegerToText(std::int64_t value);

// Fixed-point text with exactly `decimals` decimals, blanks on the left up to `width`, never cut.
std::string RealToText(Extended value, int width, int decimals);

}  // namespace grating
