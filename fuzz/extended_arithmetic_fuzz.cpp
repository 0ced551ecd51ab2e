// SPDX-License-Identifier: MIT
// The software Extended against the x87 unit: an operation (byte 0) on two operands of 80 bits
// each (bytes 1..10 and 11..20, in memory order) must give the same bits and the same faults.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "optics/extended.h"
#include "x87_reference.h"

namespace {

using grating::Extended;
namespace x87 = grating::x87;

Extended Operand(const std::uint8_t* bytes) {
  Extended value;
  std::memcpy(&value.significand, bytes, 8);
  std::memcpy(&value.sign_exponent, bytes + 8, 2);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 21) return 0;
  const Extended a = Operand(data + 1);
  const Extended b = Operand(data + 11);

  const auto op = static_cast<x87::Op>(data[0] % 5);
  const x87::Outcome soft = x87::Software(op, a, b);
  const x87::Outcome hard = x87::Hardware(op, a, b);
  if (!(soft.value == hard.value) || !x87::SameFlags(soft.flags, hard.flags)) {
    std::fprintf(stderr,
                 "operation %d on %04x:%016llx and %04x:%016llx: software %04x:%016llx "
                 "(%d%d%d), x87 %04x:%016llx (%d%d%d)\n",
                 static_cast<int>(op), a.sign_exponent,
                 static_cast<unsigned long long>(a.significand), b.sign_exponent,
                 static_cast<unsigned long long>(b.significand),
                 soft.value.sign_exponent, static_cast<unsigned long long>(soft.value.significand),
                 soft.flags.invalid, soft.flags.division_by_zero, soft.flags.overflow,
                 hard.value.sign_exponent, static_cast<unsigned long long>(hard.value.significand),
                 hard.flags.invalid, hard.flags.division_by_zero, hard.flags.overflow);
    std::abort();
  }
  return 0;
}
