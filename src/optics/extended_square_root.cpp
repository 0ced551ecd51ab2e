#include "optics/extended.h"
#include "optics/extended_pack.h"

namespace grating {
namespace {

using extended::Uint128;

// The whole square root of n and what is left of n beyond its square, one bit at a time.
struct IntegerRoot {
  std::uint64_t root;
  Uint128 remainder;
};
IntegerRoot WholeSquareRoot(Uint128 n) {
  Uint128 remainder = 0;
  std::uint64_t root = 0;
  for (int pair = 63; pair >= 0; --pair) {
    remainder = (remainder << 2) | ((n >> (2 * pair)) & 3);
    const Uint128 trial = (Uint128{root} << 2) | 1;
    root <<= 1;
    if (remainder >= trial) {
      remainder -= trial;
      root |= 1;
    }
  }
  return IntegerRoot{root, remainder};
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
