// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/graphics/framebuffer.h"
#include "platform/terminal_image/image_sink.h"

namespace grating {

// Characters of base64 payload in each escape sequence of a kitty graphics transmission.
inline constexpr std::size_t kKittyChunkCharacters = 4096;

// Where and how large the terminal shows the image: columns and rows of text cells to scale it
// into, or 0 for its own size in pixels.
struct KittyPlacement {
  std::uint32_t image_id = 1;
  int columns = 0;
  int rows = 0;
  int scale = 1;  // each pixel of the framebuffer sent as scale x scale pixels
};

// The framebuffer as a kitty graphics transmission: 24-bit RGB, zlib-compressed, base64 in
// chunks of kKittyChunkCharacters (APC strings ESC _ G ... ESC \, all but the last with m=1),
// transmitted and placed at the cursor at once, with the cursor left where it is and every
// reply of the terminal suppressed.
std::string EncodeKitty(const Framebuffer& frame, const Palette& palette,
                        const KittyPlacement& placement);

// The same handed to `sink` as it is made, row by row of the framebuffer: the enlarged image is
// compressed as its rows are made, never held whole. False when the sink stopped it, and where
// zlib cannot be had (then nothing was handed on).
bool EncodeKitty(const Framebuffer& frame, const Palette& palette,
                 const KittyPlacement& placement, const ImageSink& sink);

// A base64 payload as kitty graphics commands: `first_keys` (ending in ',', or empty) opens the
// first, each carries up to kKittyChunkCharacters of the payload, all but the last with m=1.
std::string KittyChunks(std::string_view first_keys, std::string_view payload);

// Deletes the image `image_id` and its data from the terminal.
std::string KittyDeleteImage(std::uint32_t image_id);

}  // namespace grating
