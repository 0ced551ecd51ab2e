#include "platform/terminal_image/picture_placement.h"

#include <algorithm>

#include "platform/framebuffer.h"

namespace grating {
namespace {

bool PixelsKnown(const TerminalSize& size) {
  return size.columns > 0 && size.rows > 0 && size.width_pixels >= size.columns &&
         size.height_pixels >= size.rows;
}

}  // namespace

PixelSize SixelVisibleArea(const TerminalSize& size) {
  if (!PixelsKnown(size)) return {kScreenWidth, kScreenHeight};
  // Whole cells: a terminal may count its border into the size (xterm adds two pixels a side).
  const int cell_width = size.width_pixels / size.columns;
  const int cell_height = size.height_pixels / size.rows;
  return {std::min(kScreenWidth, size.columns * cell_width),
          std::min(kScreenHeight, (size.rows - 1) * cell_height)};
}

int KittyScaledColumns(const TerminalSize& size) {
  if (!PixelsKnown(size)) return 0;
  const long cell_width = size.width_pixels / size.columns;
  const long cell_height = size.height_pixels / size.rows;
  const long natural_columns = (kScreenWidth + cell_width - 1) / cell_width;
  const long natural_rows = (kScreenHeight + cell_height - 1) / cell_height;
  if (natural_columns <= size.columns && natural_rows <= size.rows) return 0;
  // Columns whose width, at the picture's proportions, keeps its height within the rows.
  const long by_height = size.rows * cell_height * kScreenWidth / (kScreenHeight * cell_width);
  return static_cast<int>(std::max(1L, std::min<long>(size.columns, by_height)));
}

}  // namespace grating
