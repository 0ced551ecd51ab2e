// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace grating {

// Base64 with the standard alphabet (A-Z a-z 0-9 + /) and '=' padding to a multiple of four.
std::string EncodeBase64(std::span<const std::uint8_t> bytes);

}  // namespace grating
