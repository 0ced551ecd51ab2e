// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <vector>

#include "platform/framebuffer.h"

namespace grating {

inline constexpr int kSmallestScale = 1;
inline constexpr int kLargestScale = 8;

// The picture as a PNG file's bytes: 8-bit palette indices with the 16 colours of the palette,
// each framebuffer pixel enlarged to scale x scale pixels (scale 1 to 8). Nothing when the scale
// is out of range or the encoder fails.
std::optional<std::vector<unsigned char>> EncodePng(const Framebuffer& frame,
                                                    const Palette& palette, int scale);

}  // namespace grating
