// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "platform/graphics/framebuffer.h"
#include "platform/terminal_image/image_sink.h"

namespace grating {

// The framebuffer as one sixel image (a DCS string from ESC P to ESC \), pixel aspect 1:1 and
// 640x480 declared in the raster attributes. Colour registers 0..15 hold the palette entries
// that the frame uses, in whole percentages. Each band of six rows carries only the colours
// present in it, run-length coded, each colour's run ending at its last set pixel. Every pixel is
// painted, black ones included, so the image does not depend on the terminal's background.
std::string EncodeSixel(const Framebuffer& frame, const Palette& palette);

// Only the top left `width` x `height` pixels of the framebuffer (each at most the screen's),
// each pixel shown as `scale` x `scale` pixels of the image.
std::string EncodeSixel(const Framebuffer& frame, const Palette& palette, int width, int height,
                        int scale = 1);

// The same handed to `sink` as it is made, in pieces of about kImagePieceBytes and at least
// once every few bands; false when the sink stopped it.
bool EncodeSixel(const Framebuffer& frame, const Palette& palette, int width, int height,
                 int scale, const ImageSink& sink);

}  // namespace grating
