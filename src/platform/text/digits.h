// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

namespace grating {

// Digits of the texts the program reads: numbers typed by the student, the driver file.
constexpr bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::optional<int> HexadecimalDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

}  // namespace grating
