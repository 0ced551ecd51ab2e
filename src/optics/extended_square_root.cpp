// SPDX-License-Identifier: MIT
#include "optics/extended.h"
#include "optics/internal/extended_pack.h"

namespace grating {
namespace {

using extended::Uint128;

// The whole square root of n (2^126 <= n < 2^128) and what is left of n beyond its square: the
// root of the high 64 bits one bit at a time, one Newton step from it, and a correction by units.
struct IntegerRoot {
  std::uint64_t root;
  Uint128 remainder;
};
IntegerRoot WholeSquareRoot(Uint128 n) {
  const auto high = static_cast<std::uint64_t>(n >> 64);
  std::uint64_t estimate = 0;
  std::uint64_t rest = 0;
  for (int pair = 31; pair >= 0; --pair) {
    rest = (rest << 2) | ((high >> (2 * pair)) & 3);
    const std::uint64_t trial = (estimate << 2) | 1;
    estimate <<= 1;
    if (rest >= trial) {
      rest -= trial;
      estimate |= 1;
    }
  }
  // The estimate x 2^32 lies below the root by less than 2^-31 of it; one step of Newton's
  // iteration brings it to within a few units, at or above the root.
  const Uint128 below = Uint128{estimate} << 32;
  Uint128 root = (below + n / below) / 2;
  constexpr Uint128 kLargest = ~std::uint64_t{0};
  if (root > kLargest) root = kLargest;
  while (root * root > n) --root;
  while (root < kLargest && (root + 1) * (root + 1) <= n) ++root;
  return IntegerRoot{static_cast<std::uint64_t>(root), n - root * root};
}

}  // namespace

using extended::Kind;

Extended SquareRoot(Extended a, ExtendedFlags& flags) {
  const Kind kind = extended::KindOf(a);
  if (IsNaNKind(kind)) return extended::PropagateNaN(a, kind, a, Kind::kZero, flags);
  if (kind == Kind::kZero) return a;
  if (IsNegative(a)) {
    flags.invalid = true;
    return extended::kDefaultNaN;
  }
  if (kind == Kind::kInfinity) return a;

  const extended::Unpacked x = extended::Unpack(a);
  // x = significand x 2^(u - 63); take n = significand x 2^k with u - 63 - k even, so that the
  // root is sqrt(n) x 2^((u - 63 - k) / 2) with sqrt(n) between 2^63 and 2^64.
  const std::int32_t unbiased = x.exponent - extended::kBias;
  const int k = ((unbiased - 63) % 2 == 0) ? 64 : 63;
  const IntegerRoot whole = WholeSquareRoot(Uint128{x.significand} << k);
  // No square root lies halfway between two 64-bit significands: the remainder tells above or
  // below the half (n - r^2 > r means n > (r + 1/2)^2) and whether it is exact.
  std::uint64_t below = 0;
  if (whole.remainder > whole.root) {
    below = (std::uint64_t{1} << 63) | 1;
  } else if (whole.remainder != 0) {
    below = 1;
  }
  const std::int32_t exponent = (unbiased - 63 - k) / 2 + 63 + extended::kBias;
  return extended::RoundPack(false, exponent, (Uint128{whole.root} << 64) | below, flags);
}

}  // namespace grating
