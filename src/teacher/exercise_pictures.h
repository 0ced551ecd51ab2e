// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grating {

// For the screen (the exercise's colours, pixel for pixel) or for paper (white background,
// a caption, a physical size): at true size, where a centimetre of the ruler prints as a
// centimetre (the picture then needs A4 landscape), or fitted to the width of A4 portrait.
enum class PictureMedium { kScreen, kPaperTrueSize, kPaperFitted };

// The physical size of a printed picture, in its file's pixels per metre, for `scale` file
// pixels to a picture pixel.
std::uint32_t PrintPixelsPerMetre(PictureMedium medium, int scale);

// Draws the exercise's pictures for the lens FocalLength and writes them into `folder` as
// overview.png and filter-1.png to filter-6.png, each pixel enlarged to scale x scale, whole or
// not at all (WriteFilesWhole). Every file names in its texts the picture, `focal_length` (as
// typed) and the program's version. Nothing on success, otherwise what failed (Russian, UTF-8).
std::optional<std::string> WriteExercisePictures(const std::filesystem::path& folder, int scale,
                                                 PictureMedium medium,
                                                 std::string_view focal_length);

// The caption of a printed picture: the overview (filter 0) or one filter, for the focal length
// as typed (UTF-8, one line an entry).
std::vector<std::string> PictureCaption(std::uint16_t filter, std::string_view focal_length);

}  // namespace grating
