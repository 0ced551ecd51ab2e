// SPDX-License-Identifier: MIT
#pragma once

// Frames for the terminal image encoder tests: pictures with the layout of the exercise's own
// (frame, slit, bands, ruler) drawn straight into the framebuffer, and a noise frame with every
// colour in every band.

#include <cstdint>
#include <random>
#include <utility>

#include "platform/graphics/framebuffer.h"

namespace grating::test_frames {

inline void Fill(Framebuffer& frame, int x1, int y1, int x2, int y2, std::uint8_t colour) {
  if (x1 > x2) std::swap(x1, x2);
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) frame.SetAt(x, y, colour);
}

inline void Outline(Framebuffer& frame, int x1, int y1, int x2, int y2, std::uint8_t colour) {
  Fill(frame, x1, y1, x2, y1, colour);
  Fill(frame, x1, y2, x2, y2, colour);
  Fill(frame, x1, y1, x1, y2, colour);
  Fill(frame, x2, y1, x2, y2, colour);
}

// The overview at a focal length of 0.3 m: brown frame, white slit, the bars of every filter.
inline Framebuffer OverviewLikeFrame() {
  Framebuffer frame;
  Outline(frame, 45, 50, 605, 280, 6);
  Fill(frame, 324, 53, 326, 277, 15);
  struct Bar { int right_from, right_to, left_from, left_to; std::uint8_t colour; };
  constexpr Bar kBars[] = {
      {393, 396, 257, 254, 5}, {398, 398, 252, 252, 9}, {409, 409, 241, 241, 3},
      {417, 419, 233, 231, 2}, {423, 423, 227, 227, 14}, {428, 440, 222, 210, 4},
      {463, 469, 187, 181, 5}, {473, 473, 177, 177, 9}, {496, 496, 154, 154, 3},
      {513, 516, 137, 134, 2}, {524, 525, 126, 125, 14}, {535, 562, 115, 88, 4},
      {535, 545, 115, 105, 5}, {552, 552, 98, 98, 9}, {589, 589, 61, 61, 3},
  };
  for (const Bar& bar : kBars) {
    Fill(frame, bar.right_from, 53, bar.right_to, 277, bar.colour);
    Fill(frame, bar.left_from, 53, bar.left_to, 277, bar.colour);
  }
  return frame;
}

// The green filter at 0.3 m: green slit and bands, white ruler with ticks, a brown legend-like
// row of glyph pixels and white label-like pixels under the long ticks.
inline Framebuffer FilterLikeFrame() {
  Framebuffer frame;
  Outline(frame, 45, 50, 605, 280, 6);
  Fill(frame, 324, 53, 326, 277, 2);
  Fill(frame, 417, 53, 418, 277, 2);
  Fill(frame, 231, 53, 233, 277, 2);
  Fill(frame, 513, 53, 516, 277, 2);
  Fill(frame, 133, 53, 137, 277, 2);
  Fill(frame, 45, 300, 605, 300, 15);
  Fill(frame, 325, 295, 325, 305, 15);
  for (int k = 1; k <= 40; ++k) {
    const bool long_tick = k % 4 == 0;
    for (const int x : {325 + 7 * k, 325 - 7 * k}) {
      Fill(frame, x, long_tick ? 295 : 297, x, long_tick ? 305 : 303, 15);
      if (long_tick)
        for (int y = 310; y < 318; ++y)
          for (int dx = 0; dx < 8; ++dx)
            if ((y * 3 + dx * 5 + k) % 4 == 0) frame.SetAt(x - 3 + dx, y, 15);
    }
  }
  for (int y = 400; y < 408; ++y)
    for (int x = 50; x < 50 + 12 * 8; ++x)
      if ((x * 7 + y * 11) % 5 < 2) frame.SetAt(x, y, 6);
  return frame;
}

// Every pixel an independent random colour: every band holds all sixteen colours in short runs.
inline Framebuffer NoiseFrame(std::uint32_t seed) {
  Framebuffer frame;
  std::mt19937 random(seed);
  for (std::size_t i = 0; i < Framebuffer::kPixelCount; ++i) {
    // Mostly runs, so that the run-length code is exercised as well as single pixels.
    if (random() % 3 != 0 && i != 0) {
      frame.SetPixel(i, frame.Pixel(i - 1));
    } else {
      frame.SetPixel(i, static_cast<std::uint8_t>(random() % kColourCount));
    }
  }
  return frame;
}

}  // namespace grating::test_frames
