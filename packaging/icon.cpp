// SPDX-License-Identifier: MIT
#include "icon.h"

#include <array>

namespace grating {

std::optional<IndexedPicture> ShrinkToIcon(const IndexedPicture& picture, Square part, int size,
                                           std::uint8_t background) {
  // A side of at least `size` gives each block at least one pixel. With side 256 and size 48 the
  // edges begin 0, 5, 10, 16, so blocks are 5 or 6 pixels wide.
  if (size <= 0 || part.side < size || part.x < 0 || part.y < 0 ||
      part.x + part.side > picture.width || part.y + part.side > picture.height)
    return std::nullopt;
  // The block edges of icon pixel i: from Edge(i) up to Edge(i + 1), excluded.
  const auto edge = [&](int i) { return i * part.side / size; };
  IndexedPicture icon{size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size)};
  for (int row = 0; row < size; ++row)
    for (int column = 0; column < size; ++column) {
      std::array<int, 256> count{};
      for (int y = part.y + edge(row); y < part.y + edge(row + 1); ++y)
        for (int x = part.x + edge(column); x < part.x + edge(column + 1); ++x)
          ++count[picture.At(x, y)];
      // While best equals background no other colour has been found, so a single pixel is enough
      // to displace it. After that only a strictly larger count does.
      int best = background;
      for (int index = 0; index < 256; ++index)
        if (index != background && count[index] > 0 &&
            (best == background || count[index] > count[best]))
          best = index;
      icon.pixels[static_cast<std::size_t>(row) * size + column] = static_cast<std::uint8_t>(best);
    }
  return icon;
}

}  // namespace grating
