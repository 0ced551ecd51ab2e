// SPDX-License-Identifier: MIT
#include "optics/apparatus.h"

#include "optics/extended_functions.h"

namespace grating {

namespace {

// Turns metres into units of 1E-7 m, so 546 nm becomes 5.46.
constexpr Extended kTenToTheSeventh = ExtendedFromInteger(10'000'000);

// A Real6 from its bytes in memory order.
constexpr Real6 R6(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                   std::uint8_t b4, std::uint8_t b5) {
  return Real6{{b0, b1, b2, b3, b4, b5}};
}

}  // namespace

// The Real6 nearest to each wavelength in metres.
extern const OneBased<LinePair, 6> SpectralLines{{{
    {R6(0x6B, 0xEA, 0x52, 0x56, 0xE5, 0x58), R6(0x6B, 0xC1, 0x64, 0xAD, 0x18, 0x63)},  // 404, 423 nm
    {R6(0x6B, 0x8F, 0x7C, 0x81, 0x00, 0x69), R6(0x6B, 0x8F, 0x7C, 0x81, 0x00, 0x69)},  // 434, 434 nm
    {R6(0x6C, 0xAF, 0x05, 0xBD, 0x37, 0x06), R6(0x6C, 0xAF, 0x05, 0xBD, 0x37, 0x06)},  // 500, 500 nm
    {R6(0x6C, 0x8B, 0x94, 0xD5, 0x90, 0x12), R6(0x6C, 0x31, 0x41, 0x4F, 0xFB, 0x14)},  // 546, 555 nm
    {R6(0x6C, 0xFE, 0x58, 0x23, 0xE3, 0x1A), R6(0x6C, 0xE0, 0xE7, 0x4B, 0xB1, 0x1B)},  // 577, 580 nm
    {R6(0x6C, 0xD0, 0xED, 0xB8, 0xF0, 0x22), R6(0x6C, 0x9D, 0x82, 0x3E, 0x89, 0x36)},  // 607, 680 nm
}}};

extern const OneBased<std::uint16_t, 6> FilterColours{{5, 9, 3, 2, 14, 4}};

// Shared state: the focal length dialogue writes it, and both calculations below read it at each
// call, so their results change with it.
Real6 FocalLength{};

// The sine is order * wavelength / period, and the distance is focal length * sine / sqrt(1 -
// sine^2), the tangent form. With a focal length of 0.3 and a sine of 0.6, a is 0.18, c is 0.64, q
// is 0.8 and the result 0.225.
std::optional<MaximumPositionSteps> TraceMaximumPosition(Real6 wavelength, std::uint16_t order) {
  MaximumPositionSteps steps{};
  ExtendedFlags flags;
  steps.p = Multiply(Widen(wavelength), ExtendedFromInteger(order), flags);
  steps.s = Divide(steps.p, GratingPeriod, flags);
  if (flags.Any()) return std::nullopt;

  const auto s_narrowed = Narrow(steps.s);
  if (!s_narrowed) return std::nullopt;
  steps.s_narrowed = *s_narrowed;

  // The later steps use the sine as rounded to Real6, not the wider quotient in steps.s; skipping
  // this rounding could change the last digits of the result.
  const Extended sine = Widen(steps.s_narrowed);
  steps.a = Multiply(Widen(FocalLength), sine, flags);
  steps.b = Multiply(sine, sine, flags);
  steps.c = Subtract(kExtendedOne, steps.b, flags);
  steps.q = SquareRoot(steps.c, flags);
  steps.r = Divide(steps.a, steps.q, flags);
  // A sine of magnitude 1 or more (m * lambda >= d) has no maximum: the square root or the
  // division faults, or c is zero.
  if (flags.Any() || !Greater(steps.c, kExtendedZero)) return std::nullopt;

  const auto result = Narrow(steps.r);
  if (!result) return std::nullopt;
  steps.result = *result;
  return steps;
}

std::optional<Real6> MaximumPosition(Real6 wavelength, std::uint16_t order) {
  const auto steps = TraceMaximumPosition(wavelength, order);
  if (!steps) return std::nullopt;
  return steps->result;
}

// The reverse path, from distance back to wavelength: with a focal length of 0.3 and l = 0.225 the
// tangent is 0.75 and the sine 0.6, which is multiplied by the period and divided by the order.
// The result is in units of 1E-7 m.
std::optional<Extended> CalculatedWavelength(std::uint16_t m, Real6 l) {
  ExtendedFlags flags;
  const Extended t = Divide(Widen(l), Widen(FocalLength), flags);
  const Extended a = Arctangent(t, flags);
  const Extended u = Sine(a, flags);
  const Extended v = Multiply(u, GratingPeriod, flags);
  const Extended w = Divide(v, ExtendedFromInteger(m), flags);
  const Extended y = Multiply(w, kTenToTheSeventh, flags);
  // One test covers the whole chain, since each step above reports into the same flags.
  if (flags.Any()) return std::nullopt;
  return y;
}

}  // namespace grating
