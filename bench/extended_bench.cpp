// SPDX-License-Identifier: MIT
// The software Extended beside the x87 unit: each operation over a table of operands of the
// exercise's kind (full 64-bit significands around 1e-7 to 1e3) and over subnormals.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <random>
#include <vector>

#include "optics/extended.h"
#if defined(__x86_64__) || defined(__i386__)
#include "x87_reference.h"
#endif

namespace grating {
namespace {

// The enumerators travel as plain integers: they convert to the benchmark's arguments below, and
// range(0) is cast back to pick the operation. They also index kNames, so the two lists must keep
// the same order.
enum Operation : int { kAdd, kSubtract, kMultiply, kDivide, kSquareRoot };
constexpr const char* kNames[] = {"add", "subtract", "multiply", "divide", "square root"};

// Parallel lists: a[i] and b[i] make one pair of operands. The square root takes only a[i].
struct Operands {
  std::vector<Extended> a, b;
};

// Range 0: normal values as the exercise meets them; 1: subnormals.
const Operands& Table(int range) {
  // Built once, on the first call, from a fixed seed, so BM_Software and BM_X87 work through the
  // same operands.
  static const std::array<Operands, 2> tables = [] {
    Operands normal, subnormal;
    std::mt19937_64 random(7);
    for (int i = 0; i < 1024; ++i) {
      // The biased exponents run from 0x3FE8 to 0x400A, that is 2^-23 (about 1.2e-7) to 2^11, so
      // the values stay below 4096.
      const auto exponent = [&] { return static_cast<std::uint16_t>(0x3FE8 + random() % 35); };
      // Extended stores its leading significand bit explicitly; setting bit 63 makes the random
      // significand that of a normal number.
      normal.a.push_back(ExtendedFromBits(exponent(), random() | std::uint64_t{1} << 63));
      normal.b.push_back(ExtendedFromBits(exponent(), random() | std::uint64_t{1} << 63));
      // A zero exponent field with bit 63 shifted clear makes the value subnormal.
      subnormal.a.push_back(ExtendedFromBits(0, random() >> 1));
      // Only the first operand is subnormal. This one lies between 0.5 and 1, so a product stays
      // in the subnormal range and a quotient is at most about twice the first operand.
      subnormal.b.push_back(ExtendedFromBits(0x3FFE, random() | std::uint64_t{1} << 63));
    }
    return std::array<Operands, 2>{{normal, subnormal}};
  }();
  return tables[static_cast<std::size_t>(range)];
}

void BM_Software(benchmark::State& state) {
  const auto op = static_cast<Operation>(state.range(0));
  const Operands& table = Table(static_cast<int>(state.range(1)));
  state.SetLabel(std::string(kNames[op]) + (state.range(1) == 0 ? "" : ", subnormal"));
  // One set of flags serves the whole loop; handing it to DoNotOptimize afterwards keeps the work
  // on the flags from being dropped as unused.
  ExtendedFlags flags;
  std::size_t i = 0;
  for (auto _ : state) {
    const Extended a = table.a[i];
    const Extended b = table.b[i];
    Extended r;
    // The choice of operation is inside the timed loop here and in BM_X87 alike, so both figures
    // carry its cost.
    switch (op) {
      case kAdd: r = Add(a, b, flags); break;
      case kSubtract: r = Subtract(a, b, flags); break;
      case kMultiply: r = Multiply(a, b, flags); break;
      case kDivide: r = Divide(a, b, flags); break;
      case kSquareRoot: r = SquareRoot(a, flags); break;
    }
    benchmark::DoNotOptimize(r);
    i = (i + 1) % table.a.size();
  }
  benchmark::DoNotOptimize(flags);
}

#if defined(__x86_64__) || defined(__i386__)
void BM_X87(benchmark::State& state) {
  const auto op = static_cast<Operation>(state.range(0));
  const Operands& table = Table(static_cast<int>(state.range(1)));
  state.SetLabel(std::string(kNames[op]) + (state.range(1) == 0 ? "" : ", subnormal"));
  // The operands are converted before the loop, so the hardware's time does not include the
  // conversion.
  std::vector<long double> a, b;
  for (std::size_t k = 0; k < table.a.size(); ++k) {
    a.push_back(x87::ToHardware(table.a[k]));
    b.push_back(x87::ToHardware(table.b[k]));
  }
  // The x87 control word sets the unit's precision and rounding, so it has to be loaded before the
  // first timed operation.
  x87::LoadControlWord(x87::kControlWord);
  std::size_t i = 0;
  for (auto _ : state) {
    long double r = 0;
    switch (op) {
      case kAdd: r = x87::Add(a[i], b[i]); break;
      case kSubtract: r = x87::Subtract(a[i], b[i]); break;
      case kMultiply: r = x87::Multiply(a[i], b[i]); break;
      case kDivide: r = x87::Divide(a[i], b[i]); break;
      case kSquareRoot: r = x87::SquareRoot(a[i]); break;
    }
    benchmark::DoNotOptimize(r);
    i = (i + 1) % a.size();
  }
}
BENCHMARK(BM_X87)->ArgsProduct({{kAdd, kSubtract, kMultiply, kDivide, kSquareRoot}, {0, 1}});
#endif
BENCHMARK(BM_Software)->ArgsProduct({{kAdd, kSubtract, kMultiply, kDivide, kSquareRoot}, {0, 1}});

}  // namespace
}  // namespace grating

BENCHMARK_MAIN();
