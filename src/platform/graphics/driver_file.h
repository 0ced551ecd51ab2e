// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/framebuffer.h"

namespace grating {

// The name under which the graphics services look for the driver file.
inline constexpr std::string_view kDriverFileName = "EGAVGA.BGI";
// A larger file is not a driver file; nothing past this is read.
inline constexpr std::size_t kLargestDriverFile = 4096;

// The adapter profile that a driver file describes.
struct DriverProfile {
  std::string name;
  int width = 0;
  int height = 0;
  int colours = 0;
  Palette palette{};
};

// The driver file is text of our own format, one item per line, each line ended by a line feed,
// single blanks between the words, nothing else (no comments, no blank lines, no CR):
//
//   grating-graphics-driver 1      the format and its version
//   profile <name>                 letters, digits, '-' and '_', at most 32 characters
//   width 640
//   height 480
//   colours 16
//   palette <index> <rrggbb>       16 lines, indices 0 to 15 in order, six hexadecimal digits
//   end                            the last line: a cut file is never taken for a whole one
//
// Only the 640x480 screen with 16 colours is accepted. Empty for anything else.
std::optional<DriverProfile> ParseDriverFile(std::string_view text);

}  // namespace grating
