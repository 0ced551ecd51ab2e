// SPDX-License-Identifier: MIT
#pragma once

namespace grating {

// Asks for the focal length until an entry from 0.25 to 0.35 m stands in FocalLength.
void EnterFocalLength();
// The filter menu: each accepted filter's picture, until q after a picture.
void ObserveFilters();
// The wavelength calculator: an order and a distance give a wavelength, until q after a result.
void MeasureWavelength();

}  // namespace grating
