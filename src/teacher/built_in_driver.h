// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace grating {

// The text of the driver file drivers/egavga.driver as it stood when the program was built.
extern const std::string_view kBuiltInDriverText;

}  // namespace grating
