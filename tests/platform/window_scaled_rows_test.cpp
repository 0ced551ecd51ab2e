// SPDX-License-Identifier: MIT
#include <SDL2/SDL_pixels.h>
#include <SDL2/SDL_surface.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "platform/graphics/framebuffer.h"
#include "platform/sdl_window/scaled_rows.h"
#include "platform/sdl_window/window_placement.h"

namespace grating {
namespace {

// Sixteen colours that no two share a red value within twice the largest rounding of a 5-bit
// channel, none of them black, with green and blue in other orders than red.
Palette TestPalette() {
  Palette palette{};
  for (int i = 0; i < kColourCount; ++i) {
    palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(17 * i),
                                            static_cast<std::uint8_t>(255 - 17 * i),
                                            static_cast<std::uint8_t>(17 * (7 * i % 16))};
  }
  return palette;
}

// A frame of colours in no pattern, so that a pixel taken from anywhere but its own place shows.
Framebuffer TestFrame() {
  Framebuffer frame;
  std::minstd_rand random(24);
  for (std::size_t i = 0; i < Framebuffer::kPixelCount; ++i) {
    frame.SetPixel(i, static_cast<std::uint8_t>(random() % kColourCount));
  }
  return frame;
}

using SurfacePointer = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// The colour that the window pixel (x, y) should show.
Rgb Expected(const Framebuffer* frame, const Palette& palette, const PictureInWindow& place, int x,
             int y) {
  const int source_x = x - place.left;
  const int source_y = y - place.top;
  if (frame == nullptr || source_x < 0 || source_y < 0 || source_x >= kScreenWidth * place.scale ||
      source_y >= kScreenHeight * place.scale) {
    return {0, 0, 0};
  }
  return palette[frame->At(source_x / place.scale, source_y / place.scale)];
}

// A channel read back matches when it is off by no more than the format's rounding of it.
bool Near(std::uint8_t got, std::uint8_t want, std::uint8_t loss) {
  const int tolerance = loss == 0 ? 0 : 1 << loss;
  return std::abs(int{got} - int{want}) <= tolerance;
}

constexpr std::uint8_t kUntouched = 0xA5;

// The first thing wrong in the surface after drawing rows [band_top, band_bottom): a pixel of
// the band that does not show its colour, or a byte outside the band's pixels that was written.
// Empty when there is none.
std::string FirstFault(const SDL_Surface& surface, const Framebuffer* frame, const Palette& palette,
                       const PictureInWindow& place, int band_top, int band_bottom) {
  const SDL_PixelFormat& format = *surface.format;
  const int bytes_per_pixel = format.BytesPerPixel;
  const auto* pixels = static_cast<const std::uint8_t*>(surface.pixels);
  const std::size_t row_bytes = static_cast<std::size_t>(surface.w * bytes_per_pixel);
  for (int y = 0; y < surface.h; ++y) {
    const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * surface.pitch;
    const bool in_band = y >= band_top && y < band_bottom;
    for (std::size_t i = in_band ? row_bytes : 0; i < static_cast<std::size_t>(surface.pitch);
         ++i) {
      if (row[i] != kUntouched) {
        return "byte " + std::to_string(i) + " of row " + std::to_string(y) + " was written";
      }
    }
    if (!in_band) continue;
    for (int x = 0; x < surface.w; ++x) {
      std::uint32_t value = 0;
      for (int b = 0; b < bytes_per_pixel; ++b) {
        value |= std::uint32_t{row[x * bytes_per_pixel + b]} << (8 * b);
      }
      Rgb got{};
      SDL_GetRGB(value, &format, &got.red, &got.green, &got.blue);
      const Rgb want = Expected(frame, palette, place, x, y);
      if (!Near(got.red, want.red, format.Rloss) || !Near(got.green, want.green, format.Gloss) ||
          !Near(got.blue, want.blue, format.Bloss)) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") shows " +
               std::to_string(got.red) + "," + std::to_string(got.green) + "," +
               std::to_string(got.blue) + " for " + std::to_string(want.red) + "," +
               std::to_string(want.green) + "," + std::to_string(want.blue);
      }
    }
  }
  return {};
}

TEST(WindowScaledRows, BandsShowTheScaledFrameOnBlackAtEveryPixelDepth) {
  struct Format {
    const char* name;
    SDL_PixelFormatEnum format;
  };
  constexpr Format kFormats[] = {
      {"16 bits, RGB565", SDL_PIXELFORMAT_RGB565},
      {"16 bits, RGB555", SDL_PIXELFORMAT_RGB555},
      {"24 bits, R G B bytes", SDL_PIXELFORMAT_RGB24},
      {"24 bits, B G R bytes", SDL_PIXELFORMAT_BGR24},
      {"32 bits, XRGB8888", SDL_PIXELFORMAT_RGB888},
      {"32 bits, ARGB8888", SDL_PIXELFORMAT_ARGB8888},
      {"32 bits, XBGR8888", SDL_PIXELFORMAT_BGR888},
  };
  struct Case {
    const char* what;
    int width, height;
    PictureInWindow place;
    int band_top, band_bottom;
    bool frame;
  };
  // The placements of whole windows are the window's own (PlacePicture); the others stand for
  // pictures cut anywhere at the window's edges.
  constexpr Case kCases[] = {
      {"the picture alone at scale 1", 640, 480, {1, 0, 0}, 0, 480, true},
      {"scale 2, black above and below", 1280, 1024, {2, 0, 32}, 0, 1024, true},
      {"a band from inside one scaled row to inside another", 1280, 1024, {2, 0, 32}, 101, 357,
       true},
      {"a band of one row, the second of a scaled row", 1280, 1024, {2, 0, 32}, 33, 34, true},
      {"a band from the black above into the picture", 1280, 1024, {2, 0, 32}, 10, 50, true},
      {"a band in the black below", 1280, 1024, {2, 0, 32}, 1000, 1024, true},
      {"scale 3 in an odd-sized window, black on all sides", 1931, 1447, {3, 5, 3}, 0, 1447, true},
      {"a window smaller than the picture: cut on all sides", 601, 397, {1, -19, -41}, 0, 397,
       true},
      {"cut inside a scaled pixel at the left and top", 700, 500, {3, -5, -7}, 0, 500, true},
      {"cut inside a scaled pixel at the right and bottom, a band mid-picture", 655, 333,
       {2, 20, 10}, 7, 201, true},
      {"an empty band", 1280, 1024, {2, 0, 32}, 500, 500, true},
      {"before the first frame: black", 1280, 1024, {2, 0, 32}, 100, 300, false},
  };
  const Palette palette = TestPalette();
  const Framebuffer frame = TestFrame();
  for (const Format& f : kFormats) {
    // The rows are kept from case to case, as the window keeps them from frame to frame.
    ScaledRowScratch scratch;
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(f.name) + ": " + c.what);
      SurfacePointer surface(SDL_CreateRGBSurfaceWithFormat(0, c.width, c.height, 0, f.format),
                             SDL_FreeSurface);
      ASSERT_NE(surface, nullptr) << SDL_GetError();
      std::memset(surface->pixels, kUntouched,
                  static_cast<std::size_t>(surface->h) * static_cast<std::size_t>(surface->pitch));
      const Framebuffer* shown = c.frame ? &frame : nullptr;
      DrawScaledRows(surface.get(), shown, palette, c.place, c.band_top, c.band_bottom, scratch);
      EXPECT_EQ(FirstFault(*surface, shown, palette, c.place, c.band_top, c.band_bottom), "");
    }
  }
}

}  // namespace
}  // namespace grating
