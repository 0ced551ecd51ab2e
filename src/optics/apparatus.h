// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "optics/extended.h"
#include "optics/one_based.h"
#include "optics/real6.h"

namespace grating {

// The grating period d: the extended value nearest to 5e-6 m.
inline constexpr Extended GratingPeriod = ExtendedFromBits(0x3FED, 0xA7C5AC471B478423);

// The diffraction orders that the pictures show, indexed 1 to 3.
inline constexpr OneBased<std::uint16_t, 3> Orders{{1, 2, 3}};

// The shortest and the longest wavelength, in metres, that a filter lets through.
struct LinePair {
  Real6 Lambda1;
  Real6 Lambda2;
};

// Indexed by the filter number 1 to 6.
extern const OneBased<LinePair, 6> SpectralLines;
extern const OneBased<std::uint16_t, 6> FilterColours;
// The filters' colour names (UTF-8), as the filter menu, the pictures' text and the teacher's key
// name them.
inline constexpr OneBased<std::string_view, 6> FilterNames{
    {"фиолетовый", "синий", "сине-зеленый", "зеленый", "желтый", "красный"}};

// Global: the focal length L of the lens in metres, zero at start, written only by the focal
// length entry.
extern Real6 FocalLength;

// The distance in metres from the centre of the observation screen to the maximum of the given
// wavelength and order, for the lens FocalLength. Empty when that maximum does not exist
// (m * lambda >= d) or its distance cannot be held in a Real6.
std::optional<Real6> MaximumPosition(Real6 wavelength, std::uint16_t order);

// Every intermediate value of MaximumPosition, which computes through this function.
struct MaximumPositionSteps {
  Extended p;  // lambda * m
  Extended s;  // p / GratingPeriod, sin(phi)
  Real6 s_narrowed;  // s as stored; every later step uses it
  Extended a;  // FocalLength * s
  Extended b;  // s * s
  Extended c;  // 1 - b
  Extended q;  // sqrt(c), cos(phi)
  Extended r;  // a / q, L * tan(phi)
  Real6 result;  // r as stored
};
std::optional<MaximumPositionSteps> TraceMaximumPosition(Real6 wavelength, std::uint16_t order);

// The wavelength calculator's result in units of 1e-7 m for the order m and the distance l of a
// maximum, for the lens FocalLength: d * sin(arctan(l / L)) / m * 1e7, all in extended
// precision. Nothing when the arithmetic meets a fault (an order of 0 divides by zero).
std::optional<Extended> CalculatedWavelength(std::uint16_t order, Real6 distance);

}  // namespace grating
