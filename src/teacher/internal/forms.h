// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "teacher/roster.h"

namespace grating {

// The font of the forms: a Cyrillic one that the package depends on.
inline constexpr const char* kFormsFont = "DejaVu Sans";
// The rows of a form's table: each filter in each order.
inline constexpr int kFormRows = 18;

// Writes one A4 page a student as a PDF file, whole or not at all (WriteWholeFileThrough): the
// student's name and focal length, the formula with the grating's period, and a table to fill
// (filter, order, distance, wavelength). The names are set as plain text. Nothing on success,
// otherwise what failed (Russian, UTF-8).
std::optional<std::string> WriteForms(const std::filesystem::path& file,
                                      const std::vector<RosterEntry>& students);

}  // namespace grating
