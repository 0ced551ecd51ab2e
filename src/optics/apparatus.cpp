#include "optics/apparatus.h"

#include <cmath>

#include "optics/float_environment.h"

namespace grating {

// Significand A7C5AC471B478423 (hexadecimal), biased exponent 3FED: 5e-6 to 64 bits.
extern const Extended GratingPeriod = 0xA7C5AC471B478423p-81L;

namespace {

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

Real6 FocalLength{};

std::optional<MaximumPositionSteps> TraceMaximumPosition(Real6 wavelength, std::uint16_t order) {
  MaximumPositionSteps steps{};
  const auto s = Checked(
      [&steps](Extended lambda, Extended m, Extended d) {
        steps.p = lambda * m;
        steps.s = steps.p / d;
        return steps.s;
      },
      Widen(wavelength), static_cast<Extended>(order), GratingPeriod);
  if (!s) return std::nullopt;

  const auto s_narrowed = Narrow(*s);
  if (!s_narrowed) return std::nullopt;
  steps.s_narrowed = *s_narrowed;

  // A sine of magnitude 1 or more (m * lambda >= d) has no maximum: the square root or the
  // division faults and Checked refuses.
  const auto r = Checked(
      [&steps](Extended focal_length, Extended sine) {
        steps.a = focal_length * sine;
        steps.b = sine * sine;
        steps.c = 1 - steps.b;
        steps.q = std::sqrt(steps.c);
        steps.r = steps.a / steps.q;
        return steps.r;
      },
      Widen(FocalLength), Widen(steps.s_narrowed));
  if (!r || !(steps.c > 0)) return std::nullopt;

  const auto result = Narrow(*r);
  if (!result) return std::nullopt;
  steps.result = *result;
  return steps;
}

std::optional<Real6> MaximumPosition(Real6 wavelength, std::uint16_t order) {
  const auto steps = TraceMaximumPosition(wavelength, order);
  if (!steps) return std::nullopt;
  return steps->result;
}

std::optional<Extended> CalculatedWavelength(std::uint16_t m, Real6 l) {
  return Checked(
      [](Extended distance, Extended focal_length, Extended period, Extended divisor) {
        const Extended t = distance / focal_length;
        const Extended a = atanl(t);
        const Extended u = sinl(a);
        const Extended v = u * period;
        const Extended w = v / divisor;
        return w * 1e7L;
      },
      Widen(l), Widen(FocalLength), GratingPeriod, static_cast<Extended>(m));
}

}  // namespace grating
