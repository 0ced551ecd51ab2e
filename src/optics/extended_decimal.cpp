// SPDX-License-Identifier: MIT
#include "optics/extended_decimal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "optics/internal/extended_pack.h"

namespace grating {
namespace {

using extended::Uint128;

// A natural number of any size, least significant limb first, without leading zero limbs.
class Natural {
 public:
  explicit Natural(std::uint64_t value = 0) {
    if (value != 0) limbs_.push_back(value);
  }

  // Works from the low limb up with the addend as the first carry; a full product plus a full
  // carry still fits in 128 bits. On an empty number a nonzero addend simply becomes the first
  // limb. The factor must not be zero, or zero limbs would stay at the top.
  void MultiplySmall(std::uint64_t factor, std::uint64_t addend = 0) {
    std::uint64_t carry = addend;
    for (std::uint64_t& limb : limbs_) {
      const Uint128 t = Uint128{limb} * factor + carry;
      limb = static_cast<std::uint64_t>(t);
      carry = static_cast<std::uint64_t>(t >> 64);
    }
    if (carry != 0) limbs_.push_back(carry);
  }

  void ShiftLeft(long bits) {
    if (limbs_.empty() || bits == 0) return;
    const auto whole = static_cast<std::size_t>(bits / 64);
    const int rest = static_cast<int>(bits % 64);
    if (rest != 0) {
      std::uint64_t carry = 0;
      for (std::uint64_t& limb : limbs_) {
        const std::uint64_t next = limb >> (64 - rest);
        limb = (limb << rest) | carry;
        carry = next;
      }
      if (carry != 0) limbs_.push_back(carry);
    }
    limbs_.insert(limbs_.begin(), whole, 0);
  }

  void ShiftRightOne() {
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      limbs_[i] >>= 1;
      if (i + 1 < limbs_.size()) limbs_[i] |= limbs_[i + 1] << 63;
    }
    Trim();
  }

  long BitLength() const {
    if (limbs_.empty()) return 0;
    return 64L * static_cast<long>(limbs_.size()) - std::countl_zero(limbs_.back());
  }

  bool IsZero() const { return limbs_.empty(); }

  friend int Compare(const Natural& a, const Natural& b) {
    // More limbs mean a larger number only because no number keeps zero limbs at the top.
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (std::size_t i = a.limbs_.size(); i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

  // *this -= b, for *this >= b.
  void Subtract(const Natural& b) {
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      const std::uint64_t s = i < b.limbs_.size() ? b.limbs_[i] : 0;
      const std::uint64_t d = limbs_[i] - s;
      const std::uint64_t next = (limbs_[i] < s || d < borrow) ? 1 : 0;
      limbs_[i] = d - borrow;
      borrow = next;
    }
    Trim();
  }

  // The quotient of *this by `divisor`, which must be below 2^128; *this becomes the remainder.
  Uint128 DivideSmallQuotient(const Natural& divisor) {
    // The true quotient has this many bits or one fewer. For 13 / 3 the lengths 4 and 2 give 3
    // bits: 12 is subtracted, then 6 and 3 do not fit in the 1 left, so the quotient is binary 100
    // and the remainder 1.
    const long quotient_bits = BitLength() - divisor.BitLength() + 1;
    if (quotient_bits <= 0) return 0;
    Natural shifted = divisor;
    shifted.ShiftLeft(quotient_bits - 1);
    Uint128 quotient = 0;
    for (long bit = quotient_bits - 1; bit >= 0; --bit) {
      quotient <<= 1;
      if (Compare(*this, shifted) >= 0) {
        Subtract(shifted);
        quotient |= 1;
      }
      shifted.ShiftRightOne();
    }
    return quotient;
  }

 private:
  void Trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  std::vector<std::uint64_t> limbs_;
};

// 5^k times `value`.
void MultiplyByPowerOfFive(Natural& value, long k) {
  constexpr std::uint64_t kFivePower27 = 7450580596923828125u;  // 5^27, the largest in 64 bits
  // For k = 60 this multiplies twice by 5^27 and leaves 5^6 for the last step; the leftover is at
  // most 5^26, so rest cannot overflow.
  for (; k >= 27; k -= 27) value.MultiplySmall(kFivePower27);
  std::uint64_t rest = 1;
  for (; k > 0; --k) rest *= 5;
  value.MultiplySmall(rest);
}

// The decimal exponents beyond which a value overflows or rounds to zero whatever its digits:
// 10^4933 is above the largest finite value, and 10^-4952 below half the smallest subnormal.
constexpr long kOverflowExponent10 = 4933;
constexpr long kVanishingExponent10 = -4952;

}  // namespace

std::optional<Extended> DecimalToExtended(bool negative, std::string_view digits, int exponent10) {
  const std::size_t first = digits.find_first_not_of('0');
  const Extended zero = extended::Zero(negative);
  if (first == std::string_view::npos) return zero;
  digits.remove_prefix(first);
  const long count = static_cast<long>(digits.size());
  // With leading zeros gone the value lies from 10^(count - 1 + exponent10) up to, but not
  // including, 10^(count + exponent10), so both limits can be tested before any big arithmetic.
  if (count - 1 + exponent10 >= kOverflowExponent10) return std::nullopt;
  if (count + exponent10 <= kVanishingExponent10) return zero;

  Natural numerator;
  // Nineteen digits at a time, since 10^19 still fits in 64 bits; a shorter last chunk brings its
  // own smaller scale.
  for (std::size_t i = 0; i < digits.size(); i += 19) {
    const std::string_view chunk = digits.substr(i, 19);
    std::uint64_t value = 0;
    std::uint64_t scale = 1;
    for (const char c : chunk) {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      scale *= 10;
    }
    numerator.MultiplySmall(scale, value);
  }
  // value = numerator / denominator x 2^exponent2, since 10^k = 5^k 2^k.
  Natural denominator(1);
  long exponent2 = exponent10;
  if (exponent10 >= 0) {
    MultiplyByPowerOfFive(numerator, exponent10);
  } else {
    MultiplyByPowerOfFive(denominator, -static_cast<long>(exponent10));
  }
  // A quotient of 66 or 67 bits: two or more below the 64 that are kept.
  const long shift = 66 - (numerator.BitLength() - denominator.BitLength());
  if (shift > 0) {
    numerator.ShiftLeft(shift);
  } else {
    denominator.ShiftLeft(-shift);
  }
  // Holds for either sign of shift. For 1 x 10^-1 the fraction is 1/5, the shift is 66 - (1 - 3) =
  // 68, and 2^68 / 5 goes with exponent2 = -1 - 68 = -69.
  exponent2 -= shift;
  Uint128 quotient = numerator.DivideSmallQuotient(denominator);
  // Without this bit a value just above a halfway point would look like an exact tie and could
  // round down to even.
  if (!numerator.IsZero()) quotient |= 1;  // what is left below the last bit
  ExtendedFlags flags;
  // RoundPack takes the biased exponent of bit 127, while exponent2 belongs to bit 0, hence the
  // 127.
  const Extended result = extended::RoundPack(
      negative, static_cast<std::int32_t>(exponent2 + extended::kBias + 127), quotient, flags);
  if (flags.overflow) return std::nullopt;
  return result;
}

// Guesses the decimal exponent, scales |x| exactly to an integer of p digits, and repeats with a
// corrected exponent until the digit count fits; only then does it round. The sign is not
// returned.
ExtendedDecimal ExtendedToDecimal(Extended x, int significant_digits) {
  // 38 is the most digits for which 10^p fits in 128 bits.
  const int p = std::clamp(significant_digits, 1, 38);
  if (extended::KindOf(x) != extended::Kind::kFinite) return {std::string(p, '0'), 0};
  const extended::Unpacked a = extended::Unpack(x);
  const long e = a.exponent - extended::kBias - 63;  // |x| = significand 2^e
  Uint128 power = 1;                                 // 10^p
  for (int i = 0; i < p; ++i) power *= 10;
  // Only an estimate: rounding in double arithmetic near a power of ten can put the floor one off,
  // which the loop corrects.
  int exponent10 = static_cast<int>(
      std::floor((std::log2(static_cast<double>(a.significand)) + static_cast<double>(e)) *
                 0.30102999566398119521));
  for (;;) {
    // N = |x| 10^(p - 1 - exponent10) = numerator / denominator.
    const long t = p - 1 - exponent10;
    // Rebuilt on each pass, because the division below overwrites numerator with the remainder.
    Natural numerator(a.significand);
    Natural denominator(1);
    if (e >= 0) {
      numerator.ShiftLeft(e);
    } else {
      denominator.ShiftLeft(-e);
    }
    if (t >= 0) {
      MultiplyByPowerOfFive(numerator, t);
      numerator.ShiftLeft(t);
    } else {
      MultiplyByPowerOfFive(denominator, -t);
      denominator.ShiftLeft(-t);
    }
    const Natural divisor = denominator;
    Uint128 n = numerator.DivideSmallQuotient(divisor);
    if (n >= power) {
      ++exponent10;
      continue;
    }
    if (n < power / 10) {
      --exponent10;
      continue;
    }
    // Round to nearest, ties to even: the remainder against half the divisor.
    numerator.ShiftLeft(1);
    const int half = Compare(numerator, divisor);
    // With one digit asked for, 2.5 leaves an exact half on an even 2 and stays 2, while 3.5 goes
    // up to 4.
    if (half > 0 || (half == 0 && (n & 1) != 0)) ++n;
    // Rounding can add a digit: 9.96 to two digits scales to 99.6 and rounds to 100, which becomes
    // 10 with the exponent raised to 1.
    if (n == power) {
      n = power / 10;
      ++exponent10;
    }
    std::string digits(static_cast<std::size_t>(p), '0');
    for (int i = p - 1; i >= 0; --i) {
      digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + static_cast<int>(n % 10));
      n /= 10;
    }
    return {digits, exponent10};
  }
}

}  // namespace grating
