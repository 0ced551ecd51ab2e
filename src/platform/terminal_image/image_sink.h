// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace grating {

// Where an encoder hands a picture's bytes, piece by piece and in order, as it makes them: the
// whole enlarged picture is never held. It is also called now and then with no bytes, between
// the bands of the picture, so that it can look for a reason to stop. It returns false to stop:
// the encoder then makes nothing more.
using ImageSink = std::function<bool(std::string_view piece)>;

// How many bytes an encoder gathers before it hands them on.
inline constexpr std::size_t kImagePieceBytes = 16 * 1024;

}  // namespace grating
