#pragma once

#include <string_view>

#include "platform/digits.h"

namespace grating {

// The test every dialogue makes first: the entry has a first character and it is a digit 0..9.
constexpr bool BeginsWithDigit(std::string_view entry) {
  return !entry.empty() && IsDecimalDigit(entry.front());
}

}  // namespace grating
