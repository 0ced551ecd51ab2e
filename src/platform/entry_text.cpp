#include "platform/entry_text.h"

#include <cstdint>

#include "optics/apparatus.h"
#include "platform/number_text.h"

namespace grating {
namespace {

// 0.25 is exact in a float; 0.35 must be the extended value nearest to it, since the float
// nearest to 0.35 lies below the stored form of 0.35 and would refuse it.
constexpr float kShortest = 0.25F;
constexpr Extended kLongest = 0.35L;

constexpr int kResultWidth = 5;
constexpr int kResultDecimals = 3;
constexpr std::int32_t kLargestOrder = 65535;  // the order is held in 16 bits

}  // namespace

std::optional<FocalLengthValue> ConvertFocalLength(std::string_view entry) {
  if (!BeginsWithDigit(entry)) return std::nullopt;
  const std::optional<Real6> stored = Narrow(TextToReal(entry).value);
  if (!stored) return std::nullopt;
  const Extended length = Widen(*stored);
  return FocalLengthValue{*stored, length >= Extended{kShortest} && length <= kLongest};
}

std::optional<Extended> CalculatorWavelength(std::string_view order_entry,
                                             std::string_view distance_entry) {
  if (!BeginsWithDigit(order_entry) || !BeginsWithDigit(distance_entry)) return std::nullopt;
  const std::int32_t order = TextToInteger(order_entry).value;
  if (order < 1 || order > kLargestOrder) return std::nullopt;
  const auto m = static_cast<std::uint16_t>(order);
  const std::optional<Real6> l = Narrow(TextToReal(distance_entry).value);
  if (!l) return std::nullopt;
  return CalculatedWavelength(m, *l);
}

std::string CalculatorNumber(Extended wavelength) {
  return RealToText(wavelength, kResultWidth, kResultDecimals);
}

}  // namespace grating
