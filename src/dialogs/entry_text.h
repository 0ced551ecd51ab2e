#pragma once

#include <string_view>

namespace grating {

// The test every dialogue makes first: the entry has a first character and it is a digit 0..9.
constexpr bool BeginsWithDigit(std::string_view entry) {
  return !entry.empty() && entry.front() >= '0' && entry.front() <= '9';
}

}  // namespace grating
