// SPDX-License-Identifier: MIT
#include "optics/real6.h"

#include <cstdint>

#include "optics/internal/extended_pack.h"

namespace grating {
namespace {

using extended::kIntegerBit;

constexpr int kReal6Bias = 129;
constexpr int kDroppedBits = 64 - 40;  // significand bits that a Real6 does not keep
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << 39) - 1;

}  // namespace

Extended Widen(Real6 value) {
  const auto& b = value.bytes;
  if (b[0] == 0) return kExtendedZero;
  std::uint64_t fraction = 0;
  for (int i = 5; i >= 1; --i) fraction = (fraction << 8) | b[i];
  fraction &= kFractionMask;
  const bool negative = (b[5] & 0x80) != 0;
  return ExtendedFromBits(
      static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (b[0] - kReal6Bias + extended::kBias)),
      kIntegerBit | (fraction << kDroppedBits));
}

std::optional<Real6> Narrow(Extended bits) {
  const bool negative = IsNegative(bits);
  const int biased = bits.sign_exponent & extended::kExponentAll;
  if (biased == extended::kExponentAll) return std::nullopt;  // infinity or NaN
  if (biased == 0) return Real6{};  // zero or denormal: far below 2^-128
  // An exponent without the integer bit is an unnormal, which the arithmetic does not accept.
  if ((bits.significand & kIntegerBit) == 0) return std::nullopt;

  int exponent = biased - extended::kBias;  // value = 1.xxx * 2^exponent
  if (exponent < -128) return Real6{};

  std::uint64_t significand = bits.significand >> kDroppedBits;        // 40 bits, 2^39 set
  significand += (bits.significand >> (kDroppedBits - 1)) & 1;         // the 41st bit
  if (significand >> 40 != 0) {                                        // 1.111... carried
    significand >>= 1;
    ++exponent;
  }
  if (exponent >= 127) return std::nullopt;

  const std::uint64_t fraction = significand & kFractionMask;
  Real6 result;
  result.bytes[0] = static_cast<std::uint8_t>(exponent + kReal6Bias);
  for (int i = 1; i <= 5; ++i) {
    result.bytes[i] = static_cast<std::uint8_t>(fraction >> (8 * (i - 1)));
  }
  if (negative) result.bytes[5] |= 0x80;
  return result;
}

}  // namespace grating
