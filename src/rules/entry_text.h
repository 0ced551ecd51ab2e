// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "optics/extended.h"
#include "optics/real6.h"
#include "platform/text/digits.h"

namespace grating {

// The test every dialogue makes first: the entry has a first character and it is a digit 0..9.
constexpr bool BeginsWithDigit(std::string_view entry) {
  return !entry.empty() && IsDecimalDigit(entry.front());
}

// Whether a number names one of the filters, 1 to 6.
constexpr bool IsFilterNumber(std::int32_t number) { return number >= 1 && number <= 6; }

// The filter the filter menu's entry chooses: its number converted as a whole at the full 32 bits
// (a failed conversion giving 0), tested before it is narrowed to 16 bits. Nothing when the entry
// does not begin with a digit or its number names no filter.
std::optional<std::uint16_t> ChosenFilter(std::string_view entry);

// What the focal length entry makes of its text: the number converted as a whole (a failed
// conversion giving 0) and narrowed as FocalLength stores it, and whether that stored value lies
// from 0.25 to 0.35 m. Nothing when the entry does not begin with a digit or the number is too
// large for a Real6.
struct FocalLengthValue {
  Real6 stored;
  bool accepted;
};
std::optional<FocalLengthValue> ConvertFocalLength(std::string_view entry);

// The wavelength calculator's result in units of 1e-7 m for its two entries, for the lens
// FocalLength. Nothing when either entry does not begin with a digit or is not a number as a
// whole, the order is 0 or needs more than 16 bits, the distance is too large for a Real6, or the
// arithmetic meets a fault.
std::optional<Extended> CalculatorWavelength(std::string_view order_entry,
                                             std::string_view distance_entry);

// The calculator's number as it prints it: 3 decimals, right-aligned in at least 5 characters.
std::string CalculatorNumber(Extended wavelength);

}  // namespace grating
