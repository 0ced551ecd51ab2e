// SPDX-License-Identifier: MIT
#pragma once

// The drawing on a framebuffer that the graphics operations do, into whichever framebuffer they
// are given. Each counts the framebuffer's `changes` up once when it changed a pixel.

#include <cstdint>
#include <string_view>

#include "platform/graphics/framebuffer.h"

namespace grating {

// Blackens the screen, writing only the pages of it that are not black already: storage that
// was never drawn on stays untouched and costs no memory.
void BlackenScreen(Framebuffer& screen);

// Fills the rectangle between two corners, both included, clipped at the screen's edges.
void FillRectangle(Framebuffer& screen, int x1, int y1, int x2, int y2, std::uint8_t colour);

// A line from (x1, y1) to (x2, y2), both ends included: one pixel for each step along the longer
// axis, the other coordinate the nearest to the ideal line (a half step goes towards the far end),
// as the incremental midpoint algorithm draws it. Only the steps that fall on the screen are
// visited, so far-off coordinates cost nothing.
void DrawLine(Framebuffer& screen, int x1, int y1, int x2, int y2, std::uint8_t colour);

// Text in the 8x8 font from (x, y), each byte 8 columns wide; bytes outside printable ASCII leave
// their cell as it is.
void DrawText(Framebuffer& screen, int x, int y, std::string_view text, std::uint8_t colour);

}  // namespace grating
