// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace grating {

// Takes the focal length from the command line as the focal length entry takes its text, and
// stores it in FocalLength. False, with FocalLength unchanged, for a text the entry refuses.
bool TakeFocalLength(std::string_view text);

}  // namespace grating
