// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace grating {

// Gives back the whole memory pages of [begin, end), pixels of a window surface that starts at
// `surface_begin`, once the display has taken them; they read as zero afterwards.
void ReleaseSurfacePages(std::uint8_t* begin, std::uint8_t* end, std::uint8_t* surface_begin);

}  // namespace grating
