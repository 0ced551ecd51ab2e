// SPDX-License-Identifier: MIT
#pragma once

#include <SDL2/SDL_surface.h>

#include <cstdint>
#include <vector>

#include "platform/graphics/framebuffer.h"
#include "platform/sdl_window/window_placement.h"

namespace grating {

// Rows kept from one band to the next, so that drawing allocates nothing once they have grown.
struct ScaledRowScratch {
  std::vector<std::uint32_t> row;   // one scaled row in the surface's pixel values
  std::vector<std::uint8_t> bytes;  // the same, packed, for surfaces of 1 to 3 bytes a pixel
};

// Draws the rows [band_top, band_bottom) of the surface (0 <= band_top <= band_bottom <=
// surface->h; locked where it must be): the frame in the palette's colours, each of its pixels
// `place.scale` (at least 1) pixels wide and high, its top-left corner at (place.left,
// place.top), cut where it leaves the surface, and black around it; all black when there is no
// frame. Rows outside the band and the bytes past each row's pixels are left as they are.
// Surfaces of 1 to 4 bytes a pixel, in the byte order of this machine's integers.
void DrawScaledRows(SDL_Surface* surface, const Framebuffer* frame, const Palette& palette,
                    const PictureInWindow& place, int band_top, int band_bottom,
                    ScaledRowScratch& scratch);

}  // namespace grating
