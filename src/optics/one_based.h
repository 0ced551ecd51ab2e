// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>

namespace grating {

// A constant table indexed from 1, as the apparatus tables are numbered.
template <typename T, std::size_t N>
struct OneBased {
  std::array<T, N> items;

  constexpr const T& operator[](std::size_t index) const { return items[index - 1]; }
  static constexpr std::size_t size() { return N; }
};

}  // namespace grating
