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

// Writes a PDF file of one A4 form for each student, whole or not at all; nothing on success, else
// what failed (Russian, UTF-8).
std::optional<std::string> WriteForms(const std::filesystem::path& file,
                                      const std::vector<RosterEntry>& students);

}  // namespace grating
