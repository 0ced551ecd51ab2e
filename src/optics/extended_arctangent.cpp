// SPDX-License-Identifier: MIT
#include <cmath>
#include <optional>

#include "optics/extended_functions.h"
#include "optics/internal/extended_pack.h"
#include "optics/internal/wide_fixed.h"

namespace grating {

namespace wide {

const std::uint64_t kArctangentOfStep[kArctangentSteps][kMaxLimbs - 1] = {
    {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000,
     0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000000},  // j = 0
    {0x07ff556eea5d892a, 0x13bcebbb6ed46310, 0x9c036814a606dc40, 0xb2380beda26b0830,
     0x3b2a91f5897e5f9d, 0x0f282ff5f7a43e2d, 0x13c86927c276afc4, 0x1358c95c6f362901},  // j = 1
    {0x0ffaaddb967ef4e3, 0x6cb2792dc0e2e0d5, 0x1319c12cf59d4b2d, 0xc387a9f803c4b8ae,
     0xd0249009473e9b7d, 0x493fe2926ac74803, 0xb1404b3e625a4c0a, 0x42521de94ef2a858},  // j = 2
    {0x17ee182602f10e8c, 0x126acfcf099f06ce, 0xcfc1508f3055c1b8, 0x65667e058c33e00b,
     0x45474c82a4933246, 0xc7006c6bcfc4eed0, 0xb05362dd147ccad0, 0xf61cb520e9ef63a5},  // j = 3
    {0x1fd5ba9aac2f6dc6, 0x5912f313e7d111de, 0xf1672afb2bb35b24, 0x5d926aefbf6d82ed,
     0x1a9a0100403b384c, 0xa7ff4baa3c469ae3, 0xabae79313e535f7f, 0xa54d9b1157f08ded},  // j = 4
    {0x27adddd18cc4d8b0, 0xd1d8674940d83fa1, 0x5dd4bd3e2eb74a37, 0x132f0292d0a3c05b,
     0x6d60ea3bbc6aa4fc, 0xde49b5b0a8adca3f, 0xbb480a41c6fdac72, 0xa4d22e76be2d13b3},  // j = 5
    {0x2f72f6979cb6044d, 0x1ec2d3e207271d21, 0xe4eb4035a0e28aca, 0xbc169a93c79f5cb4,
     0x65c41183a1314740, 0xa2e0e37d3f5c02f3, 0xe354604108d5df80, 0x2a81b45b54f8c53d},  // j = 6
    {0x3721aea524c14408, 0xbd88697072d54bc0, 0xa19144a34e92c495, 0x55881bc65fe10a3b,
     0x10c6abd0137701d5, 0x2a7d62b5bbace5d8, 0x1bf788c79be36135, 0xd5f2f22e2d953efb},  // j = 7
    {0x3eb6ebf25901bac5, 0x5b71e7bd7de885f9, 0x6a9fea40e22ce0da, 0xde8e9d9f251269d9,
     0x64ae49459a395d94, 0xc16fa316e960c68f, 0x8f0af089c1c793e6, 0x83d070eac0e660de},  // j = 8
    {0x462fd68c2fc5e098, 0x6523a458dfc414c6, 0x87e9714de0d27de7, 0xe5275dd6a8450274,
     0x28af6d95b8c8226d, 0xedf331adae28c340, 0x56bac311e76734f4, 0x9fcc00a83baa0802},  // j = 9
    {0x4d89dcdc1faf2f34, 0xe2d5da4c693d7994, 0x045247c28597aaff, 0xfad2c806098263d7,
     0x699c699254eefbf3, 0x22033f7a34643a2c, 0x82674492cea6a96d, 0xdd8e02c697b49c80},  // j = 10
    {0x54c2b6654735276d, 0x4cdbfbbdfbecf460, 0x90961ce98f7a6be9, 0xd12e94ea64f8f15b,
     0x707dd4bff930a1bb, 0x921dd49b5e61c948, 0xdaab7c7b61977292, 0x5ff2e2090e6d9a49},  // j = 11
    {0x5bd86507937bc239, 0xc55190916e7f2241, 0x9ec21cbbd72a2ae6, 0x2399f2e519a48470,
     0x32662c101cfee06b, 0x6e6672540067b9e9, 0x430b7703bd7d0d30, 0x243ead569a49ceae},  // j = 12
    {0x62c934e5286c95b6, 0xd0ba3748fa85146e, 0xe25be4f2869d50fb, 0x413ddca5d849a43e,
     0xe3821dd43a18f632, 0xa348ef4c9f125b1d, 0xbe201df29b5c63e5, 0xeb9e214cb3ea0e6c},  // j = 13
    {0x6993bb0f308ff2db, 0x213e4af4800f389b, 0x3700206e90b0d39e, 0x1333bfc789eebf14,
     0x142bf4205e2241da, 0x7bcb42c929bfb62e, 0x1b924c6ddd66ae64, 0xe1150332d6fa02dd},  // j = 14
    {0x7036d3253b27be33, 0xe318f6cb3cc65c01, 0xdb0a5f97af9f5c11, 0xca859f5e2c32a5bd,
     0x56ab8ad21a4d4498, 0x4fb1348985651cfd, 0x6b9471465449ded6, 0x519673e749edc149},  // j = 15
    {0x76b19c1586ed3da2, 0xb7f222f65e1d4681, 0xb70a0ac3930e6f80, 0x71678b7374b12384,
     0xfd4e2c8bc495a8b6, 0x43e4097c635230c1, 0x6770f4077e9e0009, 0xeb6c2f1b431146de},  // j = 16
    {0x7d03742d50505f2e, 0x33691e3eaee47661, 0x0806496fc5c5aac1, 0xb190087d09041335,
     0x66ce6be148c26c43, 0x12df65ecc35e080e, 0xc83a92d8aab03c7d, 0x215b810fa6dc9901},  // j = 17
    {0x832bf4a6d9867e2a, 0x4b6a09cb61a515c0, 0xf1155cd8774ddfbc, 0x55c6bdcf1e5b65d0,
     0x43d7d60cd4f13f4e, 0x82c3bd5bd4bddc24, 0x8e2871f553ff817d, 0x6ff1ea97f42af382},  // j = 18
    {0x892aecdfde9547b5, 0x094478fc472b4afb, 0x8fbe7b9fb9ddf67f, 0x28c0a22e65ff600e,
     0x31205dd0e396f760, 0xa2d08b4adfa2ae57, 0xf42337e8b2b51bdd, 0x998d73c4edb50f83},  // j = 19
    {0x8f005d5ef7f59f9b, 0x5c835e1665c43747, 0x918a67e0652b375c, 0xf53da46d13389eb2,
     0x3669dcd3918d712b, 0x66cd7dd3073d6a58, 0x29c4ed1d7e523acc, 0x358f6440a4333141},  // j = 20
    {0x94ac72c9847186f6, 0x18c4f393f78a32f8, 0xf38ae0f47a945eda, 0x2c6b9f788031c786,
     0x366dbce1b97e806e, 0x892aebb82342e027, 0x307f92239fc8cdd2, 0x3ea57fe00f2476cd},  // j = 21
    {0x9a2f80e671bdda20, 0x4226f8e2204ff3bc, 0xdae46f0617489d5c, 0x77874d1e753afee4,
     0x4ccdbfe6b74ad88f, 0x11620ae2966bda9c, 0x098e55dd9c44fa81, 0xe9e70d291408e1ac},  // j = 22
    {0x9f89fdc4f4b7a1ec, 0xf8b492644f0701df, 0x9d743d1bc801acaa, 0x00a35bc21c6f4dfb,
     0xdb76883077858f46, 0x2837a0dd67674a8b, 0x4a8dcdfbed899dbd, 0x149416e92c6123c8},  // j = 23
    {0xa4bc7d1934f70924, 0x19a87f2a457dac9e, 0xe3f08689eeb2b9e7, 0x214866658cc4ef3a,
     0xa7f7b7db933cb84f, 0x5762206ed3d024b3, 0x91742ccce782285a, 0xc8ea0ca45480f6ce},  // j = 24
    {0xa9c7abdc4830f5c8, 0x916a84b5be7933f5, 0xf9971655e427bf1c, 0x094f003a7dbf5c4d,
     0x45931d7436a1ca19, 0xff7ad99b0562adec, 0x72eb259ff8431ede, 0x85c67da606151b1b},  // j = 25
    {0xaeac4c38b4d8c080, 0x14725e2f3e52070a, 0x03742b4643effe26, 0x04407947c44fdd30,
     0x95ee0fd1eef1f3d7, 0xc6586fe1dd439af3, 0x3fd6f7853b746c2d, 0x5307ed4bc53c2cdf},  // j = 26
    {0xb36b31c91f043691, 0x590141744462f939, 0xe469ff280783f6fe, 0x751e5dec409dcd1e,
     0x43ac8c5fef498a57, 0x70c045a9fca71d8c, 0x0cfdc69c9e977afb, 0x4785f476d039ae93},  // j = 27
    {0xb8053e2bc2319e73, 0xcb2da55210a4443d, 0x3d7aecc114c79a80, 0xa012155f64cae530,
     0x4655f065cec98182, 0x49c49ec72668272c, 0xe8c53e214380781c, 0x38257e41945e8cf3},  // j = 28
    {0xbc7b5deae98af280, 0xd4113006e80fb290, 0x13fab81f5ba4ab8a, 0x231796bb5514a995,
     0x010c85fc569845f3, 0xd4140c7bd050067c, 0x920ba34f5d58da8a, 0x994e9987c4c3c40d},  // j = 29
    {0xc0ce85b8ac526640, 0x89dd62c46e92fa24, 0xd58ee867aef436f6, 0x37081467a10b2d25,
     0x44ffa53c51a62f57, 0xa34ac5cf485bc5c2, 0x3ad03636ac95ccb6, 0xdfe86b83990563e3},  // j = 30
    {0xc4ffaffabf8fbd54, 0x8cb43d10bc9e0221, 0x4da621b60039834e, 0xfe669d994f97d1fa,
     0xb0fd569445c51352, 0xa068eb0cf8463c22, 0x24ed1b160006bc9a, 0x098b6ca9d28d2f5a},  // j = 31
    {0xc90fdaa22168c234, 0xc4c6628b80dc1cd1, 0x29024e088a67cc74, 0x020bbea63b139b22,
     0x514a08798e3404dd, 0xef9519b3cd3a431b, 0x302b0a6df25f1437, 0x4fe1356d6d51c245},  // j = 32
};

}  // namespace wide

namespace {

using wide::Fixed;

constexpr int kStepBits = 5;  // the steps are j / 2^kStepBits

// Every approximation below is within this many units of its last place (see Approximate).
constexpr std::uint64_t kErrorUnits = 32;

struct Approximation {
  Fixed value;
  long scale;  // the result is value x 2^(scale - F)
};

// atan(q) / q = 1 - q^2/3 + q^4/5 - ..., within 2 units for z = q^2 <= 2^-11.99 (|q| is at
// most 1/64 and a few units).
Fixed ArctangentRatio(int n, const Fixed& z) {
  static const int kTerms[] = {wide::SeriesTerms(wide::Series::kArctangent, 3, std::exp2(-11.99)),
                               wide::SeriesTerms(wide::Series::kArctangent, 5, std::exp2(-11.99)),
                               wide::SeriesTerms(wide::Series::kArctangent, 9, std::exp2(-11.99))};
  return wide::AlternatingSeries(n, z, wide::SeriesCoefficients(wide::Series::kArctangent, n),
                                 kTerms[wide::LevelOf(n)]);
}

// atan of x = m 2^e (m with bit 63 set, x > 0, or x infinite when `infinite`) at n limbs.
// Errors, in units: a small x (below 1/64) is exact, so z = x^2 is within 1, the series within
// 3 and the product within 5. Otherwise u = x or 1/x (within 1), c the nearest step j/32 to u,
// atan u = atan c + atan((u - c)/(1 + u c)): the quotient q within 3 (the reciprocal of the
// denominator within 6), the series within 4, atan q within 5, the table within 1, and pi/2
// within 1: at most 8 in all, well inside kErrorUnits.
Approximation Approximate(int n, std::uint64_t m, long e, bool infinite) {
  const long f = 64L * (n - 1);
  const long leading = e + 63;
  if (!infinite && leading < -kStepBits - 1) {
    const long s = -(e + 64);  // x = X 2^-s with X = m / 2^64 in [1/2, 1)
    Fixed x;
    x.limb[n - 2] = m;
    const Fixed z = wide::ShiftRight(n, wide::Multiply(n, x, x), 2 * s);
    return {wide::Multiply(n, x, ArctangentRatio(n, z)), -s};
  }
  const bool reciprocal = infinite || leading > 0 || (leading == 0 && m != std::uint64_t{1} << 63);
  Fixed u;
  if (!reciprocal) {
    u.limb[0] = m;
    u = wide::ShiftLeft(n, u, e + f);
  } else if (!infinite && f - e >= 63) {
    Fixed numerator;
    numerator.limb[(f - e) / 64] = std::uint64_t{1} << ((f - e) % 64);
    u = wide::DivideSmall(n, numerator, m);
  }
  const std::uint64_t j = ((wide::ShiftRight(n, u, f - kStepBits - 1).limb[0]) + 1) >> 1;
  Fixed step;
  step.limb[0] = j;
  step = wide::ShiftLeft(n, step, f - kStepBits);
  bool below = false;
  const Fixed numerator = wide::Distance(n, u, step, below);
  const Fixed denominator = wide::Add(n, wide::FromInteger(n, 1),
                                      wide::ShiftRight(n, wide::MultiplySmall(n, u, j), kStepBits));
  const Fixed q = wide::Multiply(n, numerator, wide::Reciprocal(n, denominator));
  const Fixed z = wide::Multiply(n, q, q);
  const Fixed arctangent_q = wide::Multiply(n, q, ArctangentRatio(n, z));
  const Fixed base = wide::FromTable(n, 0, wide::kArctangentOfStep[j]);
  const Fixed angle =
      below ? wide::Subtract(n, base, arctangent_q) : wide::Add(n, base, arctangent_q);
  if (!reciprocal) return {angle, 0};
  return {wide::Subtract(n, wide::FromTable(n, 1, wide::kHalfPiFraction), angle), 0};
}

}  // namespace

namespace wide {

std::optional<Extended> ArctangentAt(int n, Extended x) {
  const extended::Unpacked a = extended::Unpack(x);
  const long exponent = a.exponent - extended::kBias - 63;  // x = significand 2^exponent
  const bool infinite = extended::KindOf(x) == extended::Kind::kInfinity;
  const Approximation approximation = Approximate(n, a.significand, exponent, infinite);
  return RoundIfDetermined(n, approximation.value, approximation.scale, kErrorUnits, a.negative);
}

}  // namespace wide

Extended Arctangent(Extended x, ExtendedFlags& flags) {
  const extended::Kind kind = extended::KindOf(x);
  if (extended::IsNaNKind(kind)) return extended::PropagateNaN(x, kind, x, kind, flags);
  if (kind == extended::Kind::kZero) return x;
  for (const int n : wide::kPrecisions) {
    if (const auto result = wide::ArctangentAt(n, x)) return *result;
  }
  // Not reached for any argument tried: the widest approximation is then the best there is.
  const extended::Unpacked a = extended::Unpack(x);
  const Approximation widest =
      Approximate(wide::kMaxLimbs, a.significand, a.exponent - extended::kBias - 63,
                  kind == extended::Kind::kInfinity);
  return wide::RoundedOrInvalid(
      wide::RoundIfDetermined(wide::kMaxLimbs, widest.value, widest.scale, 0, a.negative),
      flags);
}

}  // namespace grating
