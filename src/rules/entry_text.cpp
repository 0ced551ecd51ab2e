// SPDX-License-Identifier: MIT
#include "rules/entry_text.h"

#include <cstdint>

#include "optics/apparatus.h"
#include "platform/text/number_text.h"

namespace grating {
namespace {

// 0.25 exactly; 0.35 must be the extended value nearest to it (0xB333333333333333 x 2^-65), since
// a float nearest to 0.35 would lie below the stored form of 0.35 and refuse it.
constexpr Extended kShortest = ExtendedFromBits(0x3FFD, 0x8000000000000000);
constexpr Extended kLongest = ExtendedFromBits(0x3FFD, 0xB333333333333333);

constexpr int kResultWidth = 5;
constexpr int kResultDecimals = 3;
constexpr std::int32_t kLargestOrder = 65535;  // the order is held in 16 bits

}  // namespace

static_assert(IsFilterNumber(1) && IsFilterNumber(static_cast<std::int32_t>(FilterColours.size())) &&
                  !IsFilterNumber(static_cast<std::int32_t>(FilterColours.size()) + 1),
              "the filter numbers are the apparatus's filters");

std::optional<std::uint16_t> ChosenFilter(std::string_view entry) {
  const std::int32_t number = BeginsWithDigit(entry) ? TextToInteger(entry).value : 0;
  if (!IsFilterNumber(number)) return std::nullopt;
  return static_cast<std::uint16_t>(number);
}

std::optional<FocalLengthValue> ConvertFocalLength(std::string_view entry) {
  if (!BeginsWithDigit(entry)) return std::nullopt;
  const std::optional<Real6> stored = Narrow(TextToReal(entry).value);
  if (!stored) return std::nullopt;
  const Extended length = Widen(*stored);
  return FocalLengthValue{*stored,
                          GreaterOrEqual(length, kShortest) && LessOrEqual(length, kLongest)};
}

std::optional<Extended> CalculatorWavelength(std::string_view order_entry,
                                             std::string_view distance_entry) {
  if (!BeginsWithDigit(order_entry) || !BeginsWithDigit(distance_entry)) return std::nullopt;
  const IntegerFromText order = TextToInteger(order_entry);
  if (order.position != 0 || order.value < 1 || order.value > kLargestOrder) return std::nullopt;
  const auto m = static_cast<std::uint16_t>(order.value);
  // A distance that is not a number as a whole (a decimal comma, a trailing blank) would
  // otherwise count as 0 and print a wavelength of 0.000 as if it were a result.
  const RealFromText distance = TextToReal(distance_entry);
  if (distance.position != 0) return std::nullopt;
  const std::optional<Real6> l = Narrow(distance.value);
  if (!l) return std::nullopt;
  return CalculatedWavelength(m, *l);
}

std::string CalculatorNumber(Extended wavelength) {
  return RealToText(wavelength, kResultWidth, kResultDecimals);
}

}  // namespace grating
