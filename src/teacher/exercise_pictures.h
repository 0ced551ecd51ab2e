// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace grating {

// Draws the exercise's pictures for the lens FocalLength and writes them into `folder` as
// overview.png and filter-1.png to filter-6.png, each pixel enlarged to scale x scale, whole or
// not at all (WriteFilesWhole). Nothing on success, otherwise what failed (Russian, UTF-8).
std::optional<std::string> WriteExercisePictures(const std::filesystem::path& folder, int scale);

}  // namespace grating
