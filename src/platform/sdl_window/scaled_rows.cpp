// SPDX-License-Identifier: MIT
#include "platform/sdl_window/scaled_rows.h"

#include <SDL2/SDL_pixels.h>
#include <SDL2/SDL_rect.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace grating {

// Paints one band of a window surface: first the black margins that fall inside the band, then the
// picture rows. The palette becomes surface pixel values once per call, and a scaled row is built
// in the scratch vectors, then copied to each window row of the band that shows the same source
// row. Clipping is worked out anew from the placement in each call, so bands need no state from
// each other.
static_assert(std::endian::native == std::endian::little,
              "pixels are written as the low bytes of SDL_MapRGB's value");

void DrawScaledRows(SDL_Surface* surface, const Framebuffer* frame, const Palette& palette,
                    const PictureInWindow& place, int band_top, int band_bottom,
                    ScaledRowScratch& scratch) {
  const SDL_PixelFormat* format = surface->format;
  const std::uint32_t black = SDL_MapRGB(format, 0, 0, 0);
  const SDL_Rect band{0, band_top, surface->w, band_bottom - band_top};
  if (frame == nullptr) {
    SDL_FillRect(surface, &band, black);
    return;
  }
  // The visible part of the scaled picture, in window pixels, and black around it.
  const int first_x = std::max(0, place.left);
  const int last_x = std::min(surface->w, place.left + kScreenWidth * place.scale);
  const int first_y = std::max(0, place.top);
  const int last_y = std::min(surface->h, place.top + kScreenHeight * place.scale);
  // Top, bottom, left and right margins, which do not overlap. A 700x500 window at scale 1 with
  // the picture at (30, 10) gives strips 10 high and sides 30 wide; a missing margin is empty and
  // intersects nothing.
  const SDL_Rect around[] = {{0, 0, surface->w, first_y},
                             {0, last_y, surface->w, surface->h - last_y},
                             {0, first_y, first_x, last_y - first_y},
                             {last_x, first_y, surface->w - last_x, last_y - first_y}};
  for (const SDL_Rect& rect : around) {
    SDL_Rect part;
    if (SDL_IntersectRect(&rect, &band, &part)) SDL_FillRect(surface, &part, black);
  }

  std::uint32_t colours[kColourCount];
  for (int i = 0; i < kColourCount; ++i) {
    colours[i] = SDL_MapRGB(format, palette[i].red, palette[i].green, palette[i].blue);
  }
  std::vector<std::uint32_t>& row = scratch.row;
  std::vector<std::uint8_t>& bytes = scratch.bytes;
  const int bytes_per_pixel = format->BytesPerPixel;
  const std::size_t width = static_cast<std::size_t>(std::max(0, last_x - first_x));
  row.resize(width);
  bytes.resize(width * bytes_per_pixel);
  auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
  // Matches no source row, so the first row drawn is always built and the previous band's scratch
  // content is never shown.
  int row_source_y = -1;
  const int end_y = std::min(last_y, band_bottom);
  for (int y = std::max(first_y, band_top); y < end_y && width > 0; ++y) {
    const int source_y = (y - place.top) / place.scale;
    if (source_y != row_source_y) {
      // Each source pixel of the row fills `scale` window pixels, the first one perhaps fewer.
      int source_x = (first_x - place.left) / place.scale;
      // Window pixels of the first source pixel that lie left of the surface: with scale 3 and
      // left -4, drawing starts at source pixel 1 with cut 1, so it fills 2 window pixels and the
      // next ones 3.
      std::size_t cut = static_cast<std::size_t>((first_x - place.left) % place.scale);
      for (std::size_t i = 0; i < width;) {
        const std::uint32_t colour = colours[frame->At(source_x++, source_y)];
        const std::size_t end = std::min(width, i + static_cast<std::size_t>(place.scale) - cut);
        cut = 0;
        while (i < end) row[i++] = colour;
      }
      if (bytes_per_pixel != 4) {
        for (std::size_t i = 0; i < width; ++i) {
          std::memcpy(&bytes[i * bytes_per_pixel], &row[i], bytes_per_pixel);
        }
      }
      row_source_y = source_y;
    }
    // Rows are stepped by the pitch, which may be larger than the bytes of a row's pixels.
    std::uint8_t* out = pixels + static_cast<std::ptrdiff_t>(y) * surface->pitch +
                        static_cast<std::ptrdiff_t>(first_x) * bytes_per_pixel;
    if (bytes_per_pixel == 4) {
      std::memcpy(out, row.data(), width * 4);
    } else {
      std::memcpy(out, bytes.data(), bytes.size());
    }
  }
}

}  // namespace grating
