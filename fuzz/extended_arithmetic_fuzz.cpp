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
using grating::ExtendedFlags;
namespace x87 = grating::x87;

Extended Operand(const std::uint8_t* bytes) {
  Extended value;
  std::memcpy(&value.significand, bytes, 8);
  std::memcpy(&value.sign_exponent, bytes + 8, 2);
  return value;
}

bool SameFlags(ExtendedFlags a, ExtendedFlags b) {
  return a.invalid == b.invalid && a.division_by_zero == b.division_by_zero &&
         a.overflow == b.overflow;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 21) return 0;
  const int op = data[0] % 5;
  const Extended a = Operand(data + 1);
  const Extended b = Operand(data + 11);

  ExtendedFlags soft_flags;
  Extended soft;
  switch (op) {
    case 0: soft = grating::Add(a, b, soft_flags); break;
    case 1: soft = grating::Subtract(a, b, soft_flags); break;
    case 2: soft = grating::Multiply(a, b, soft_flags); break;
    case 3: soft = grating::Divide(a, b, soft_flags); break;
    default: soft = grating::SquareRoot(a, soft_flags); break;
  }

  x87::LoadControlWord(x87::kControlWord);
  const long double x = x87::ToHardware(a);
  const long double y = x87::ToHardware(b);
  x87::Clear();
  long double r = 0;
  switch (op) {
    case 0: r = x87::Add(x, y); break;
    case 1: r = x87::Subtract(x, y); break;
    case 2: r = x87::Multiply(x, y); break;
    case 3: r = x87::Divide(x, y); break;
    default: r = x87::SquareRoot(x); break;
  }
  const ExtendedFlags hard_flags = x87::Raised();
  const Extended hard = x87::FromHardware(r);

  if (!(soft == hard) || !SameFlags(soft_flags, hard_flags)) {
    std::fprintf(stderr,
                 "operation %d on %04x:%016llx and %04x:%016llx: software %04x:%016llx "
                 "(%d%d%d), x87 %04x:%016llx (%d%d%d)\n",
                 op, a.sign_exponent, static_cast<unsigned long long>(a.significand),
                 b.sign_exponent, static_cast<unsigned long long>(b.significand),
                 soft.sign_exponent, static_cast<unsigned long long>(soft.significand),
                 soft_flags.invalid, soft_flags.division_by_zero, soft_flags.overflow,
                 hard.sign_exponent, static_cast<unsigned long long>(hard.significand),
                 hard_flags.invalid, hard_flags.division_by_zero, hard_flags.overflow);
    std::abort();
  }
  return 0;
}
