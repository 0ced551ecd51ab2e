// SPDX-License-Identifier: MIT
// The arctangent and the sine of any 80 bits against MPFR at a 64-bit precision with the 80-bit
// exponent range and subnormals: the same bits, correctly rounded; a NaN or an infinity where the
// x87 unit gives one, with the invalid flag where it raises it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mpfr_reference.h"
#include "optics/extended.h"
#include "optics/extended_functions.h"

namespace {

using grating::Extended;

[[noreturn]] void Fail(const char* function, Extended x, Extended actual, Extended expected) {
  std::fprintf(stderr, "%s(%04X:%016llX) gave %04X:%016llX, expected %04X:%016llX\n", function,
               x.sign_exponent, static_cast<unsigned long long>(x.significand),
               actual.sign_exponent, static_cast<unsigned long long>(actual.significand),
               expected.sign_exponent, static_cast<unsigned long long>(expected.significand));
  std::abort();
}

// The shift drops the explicit integer bit, so only fraction bits count: 7FFF:8000000000000000
// shifts to 0 and is an infinity, 7FFF:C000000000000000 keeps a bit and is a NaN.
bool IsNaN(Extended x) { return (x.sign_exponent & 0x7FFF) == 0x7FFF && (x.significand << 1) != 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 10) return 0;
  Extended x;
  std::memcpy(&x.significand, data, 8);
  std::memcpy(&x.sign_exponent, data + 8, 2);
  const int field = x.sign_exponent & 0x7FFF;
  const bool integer_bit = (x.significand >> 63) != 0;
  // Zeros and subnormals have exponent field 0 and may lack the integer bit; with any other
  // exponent a clear bit, as in 3FFF:4000000000000000, makes an operand the x87 unit rejects as
  // invalid.
  const bool supported = field == 0 || integer_bit;

  grating::mpfr::Range range;
  grating::mpfr::Number argument, result;
  grating::ExtendedFlags atan_flags, sin_flags;
  const Extended atan = grating::Arctangent(x, atan_flags);
  const Extended sin = grating::Sine(x, sin_flags);
  if (atan_flags.overflow || atan_flags.division_by_zero || sin_flags.overflow ||
      sin_flags.division_by_zero) {
    // No reference value exists yet, so the message shows the arctangent as the result and the
    // sine as the expected value.
    Fail("a flag other than invalid from Arctangent or Sine", x, atan, sin);
  }
  if (!supported || IsNaN(x)) {
    if (!IsNaN(atan) || !IsNaN(sin)) Fail("no NaN from a NaN or unsupported operand", x, atan, sin);
    // Bit 62 is the quiet bit: 7FFF:A000000000000000 has it clear and must raise invalid,
    // 7FFF:C000000000000000 must not.
    const bool signaling = supported && ((x.significand >> 62) & 1) == 0;
    if (atan_flags.invalid != (signaling || !supported) ||
        sin_flags.invalid != (signaling || !supported)) {
      Fail("invalid flag not as the unit raises it", x, atan, sin);
    }
    return 0;
  }
  grating::mpfr::Set(argument.get(), x);
  // mpfr_atan fills result and returns the direction of its rounding error, which Round receives
  // along with the number.
  const Extended expected_atan =
      grating::mpfr::Round(result.get(), mpfr_atan(result.get(), argument.get(), MPFR_RNDN));
  if (atan != expected_atan || atan_flags.invalid) Fail("Arctangent", x, atan, expected_atan);
  const Extended expected_sin =
      grating::mpfr::Round(result.get(), mpfr_sin(result.get(), argument.get(), MPFR_RNDN));
  // NaNs and unsupported operands have returned above, so the top exponent now means an infinity.
  // Its arctangent is finite and was compared like any other; its sine has no value.
  const bool infinite = field == 0x7FFF;
  if (infinite) {
    if (!IsNaN(sin) || !sin_flags.invalid) Fail("Sine of an infinity", x, sin, expected_sin);
  } else if (sin != expected_sin || sin_flags.invalid) {
    Fail("Sine", x, sin, expected_sin);
  }
  return 0;
}
