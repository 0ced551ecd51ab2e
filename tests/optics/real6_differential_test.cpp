// SPDX-License-Identifier: MIT
// Narrow against a slow reference that works on the exact value with 128-bit integers and picks
// the nearer of the two neighbouring 40-bit significands by their distances.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <iostream>
#include <optional>
#include <random>

#include "optics/real6.h"
#include "real6_test_support.h"

namespace grating {
namespace {

using test::Bytes;

__extension__ typedef unsigned __int128 Uint128;

constexpr std::uint64_t kSeed = 20261222;

struct ReferenceResult {
  std::optional<Bytes> bytes;
  Extended value;  // what the bytes stand for, built from the significand and the exponent
};

ReferenceResult Reference(Extended x) {
  const int field = x.sign_exponent & 0x7FFF;
  if (field == 0x7FFF) return {std::nullopt, {}};
  if (x.significand == 0) return {Bytes{}, {}};
  const bool negative = IsNegative(x);
  const int leading_zeros = std::countl_zero(x.significand);
  const Uint128 significand = x.significand << leading_zeros;
  // |x| = significand * 2^exponent, 2^63 <= significand
  int exponent = (field == 0 ? 1 : field) - 16383 - 63 - leading_zeros;
  // |x| < 2^-128 exactly when its leading bit, 2^(exponent + 63), lies below 2^-128.
  if (exponent + 63 < -128) return {Bytes{}, {}};

  const Uint128 unit = Uint128{1} << 24;  // one step of a 40-bit significand here
  const Uint128 lower = significand - significand % unit;
  const Uint128 upper = lower + unit;
  const Uint128 below = significand - lower;
  const Uint128 above = upper - significand;
  Uint128 nearest = above <= below ? upper : lower;  // a tie goes away from zero
  while (nearest >= (Uint128{1} << 40)) {
    nearest /= 2;
    ++exponent;
  }
  const int biased = exponent + 39 + 129;
  if (biased > 255) return {std::nullopt, {}};

  std::uint64_t rest = static_cast<std::uint64_t>(nearest) - (std::uint64_t{1} << 39);
  Bytes bytes{};
  bytes[0] = static_cast<std::uint8_t>(biased);
  for (int i = 1; i <= 5; ++i) {
    bytes[i] = static_cast<std::uint8_t>(rest % 256);
    rest /= 256;
  }
  if (negative) bytes[5] = static_cast<std::uint8_t>(bytes[5] + 128);
  const Extended value = grating::ExtendedFromBits(
      static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (16383 + exponent + 39)),
      static_cast<std::uint64_t>(nearest) << 24);
  return {bytes, value};
}

// Significands and exponents around every boundary of the narrowing.
Extended Generate(std::mt19937_64& random) {
  constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
  constexpr std::uint64_t kLow24 = (std::uint64_t{1} << 24) - 1;
  const std::uint64_t bits = random() | kIntegerBit;
  std::uint64_t significand = bits;
  switch (random() % 8) {
    case 0: significand = (bits & ~kLow24) | 0x800000; break;        // a tie
    case 1: significand = (bits & ~kLow24) | 0x7FFFFF; break;        // just below a tie
    case 2: significand = (bits & ~kLow24) | 0x800001; break;        // just above a tie
    case 3: significand = 0xFFFFFFFFFF000000 | (bits & kLow24); break;  // carries when >= tie
    case 4: significand = bits & ~kLow24; break;                     // exact
    case 5: significand = kIntegerBit | (bits & 0xFFFFFF); break;    // 1.000... and a little
    default: break;                                                  // random
  }
  int biased = 0;
  switch (random() % 5) {
    case 0: biased = 16383 - 131 + static_cast<int>(random() % 7); break;  // around 2^-128
    case 1: biased = 16383 + 123 + static_cast<int>(random() % 7); break;  // around 2^127
    case 2: biased = 16383 - 4 + static_cast<int>(random() % 9); break;    // around 1
    case 3: biased = static_cast<int>(random() % 0x7FFF); break;           // anywhere
    default: biased = 16383 - 140 + static_cast<int>(random() % 280); break;  // Real6 range
  }
  if (biased == 0) significand &= ~kIntegerBit;  // a denormal
  const std::uint16_t sign = (random() & 1) != 0 ? 0x8000 : 0;
  return ExtendedFromBits(static_cast<std::uint16_t>(sign | biased), significand);
}

TEST(NarrowDifferential, MatchesExactReferenceOnGeneratedBoundaryValues) {
  std::cout << "seed " << kSeed << "\n";
  RecordProperty("seed", std::to_string(kSeed));
  std::mt19937_64 random(kSeed);
  int failures = 0;
  for (int i = 0; i < 400000 && failures < 10; ++i) {
    const Extended x = Generate(random);
    const auto narrowed = Narrow(x);
    const ReferenceResult expected = Reference(x);
    const bool same = narrowed.has_value() == expected.bytes.has_value() &&
                      (!narrowed || (narrowed->bytes == *expected.bytes &&
                                     Widen(*narrowed) == expected.value));
    if (!same) {
      ++failures;
      ADD_FAILURE() << "case " << i << ": x = " << std::hex << x.sign_exponent << ":"
                    << x.significand;
    }
  }
}

TEST(NarrowDifferential, WideningThenNarrowingGivesTheSameReal6) {
  std::cout << "seed " << kSeed + 1 << "\n";
  std::mt19937_64 random(kSeed + 1);
  for (int i = 0; i < 100000; ++i) {
    Real6 value;
    for (auto& byte : value.bytes) byte = static_cast<std::uint8_t>(random());
    if (i % 100 == 0) value.bytes[0] = 0;
    const Extended widened = Widen(value);
    if (value.bytes[0] == 0) {
      ASSERT_EQ(widened, kExtendedZero);  // +0, bit for bit
      continue;
    }
    const auto narrowed = Narrow(widened);
    ASSERT_TRUE(narrowed.has_value()) << i;
    ASSERT_EQ(narrowed->bytes, value.bytes) << i;
  }
}

}  // namespace
}  // namespace grating
