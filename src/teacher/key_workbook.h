// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>
#include <vector>

#include "teacher/answer_key.h"
#include "teacher/spreadsheet.h"

namespace grating {

// The key of one focal length as a sheet named by the focal length as typed: the CSV's columns
// under Russian headings, every value that the CSV writes as a number a number here, the same
// value (the rows are the CSV's own, KeyCsvRows, for the lens FocalLength).
Sheet KeySheet(std::string_view focal_length, const std::vector<KeyRow>& rows);

}  // namespace grating
