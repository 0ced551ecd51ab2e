// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace grating {

// The overview of all filters in the orders 1 to 3; returns after Enter, in text mode.
void ShowAllFilters();
// One filter's bands with the centimetre ruler; returns after Enter, in text mode.
void ShowFilterSpectrum(std::uint16_t filter);

}  // namespace grating
