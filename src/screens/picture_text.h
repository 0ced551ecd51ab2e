// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "platform/graphics/framebuffer.h"

namespace grating {

// What a picture of the exercise shows, in Russian words, for a student who cannot see it; read
// off the pixels as drawn along a row through the bands. The overview names each filter by its
// colour with the orders of its bands on each side; a filter's picture gives each band its order,
// its side and the two ruler marks that enclose it.
std::string PictureText(std::string_view title_utf8, const Framebuffer& frame);

}  // namespace grating
