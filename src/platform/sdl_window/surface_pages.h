// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace grating {

// Gives the memory pages of [begin, end), a part of the pixels of a window surface that starts at
// `surface_begin`, back to the system once the display has taken them. The page that `end` falls
// in is kept: it may still hold rows that are drawn next, or memory that follows the surface. So
// is a first page that the surface shares with memory before it. In shared memory (the display's
// image of the window) the pages are freed outright, for every process that has them; in memory
// of the process's own they are dropped. Either way they read as zero afterwards.
void ReleaseSurfacePages(std::uint8_t* begin, std::uint8_t* end, std::uint8_t* surface_begin);

}  // namespace grating
