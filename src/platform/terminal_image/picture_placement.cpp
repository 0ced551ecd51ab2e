#include "platform/terminal_image/picture_placement.h"

#include <algorithm>

#include "platform/graphics/framebuffer.h"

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

CellBox KittyScaledCells(const TerminalSize& size) {
  if (!PixelsKnown(size)) return {};
  const long columns = size.columns, rows = size.rows;
  const long cell_width = size.width_pixels / columns;
  const long cell_height = size.height_pixels / rows;
  const long natural_columns = (kScreenWidth + cell_width - 1) / cell_width;
  const long natural_rows = (kScreenHeight + cell_height - 1) / cell_height;
  if (natural_columns <= columns && natural_rows <= rows) return {};
  // The picture's proportions at the full width or the full height, whichever is the smaller;
  // the other side to the nearest whole cell.
  if (columns * cell_width * kScreenHeight <= rows * cell_height * kScreenWidth) {
    const long height_rows = (2 * columns * cell_width * kScreenHeight + kScreenWidth * cell_height) /
                             (2 * kScreenWidth * cell_height);
    return {static_cast<int>(columns), static_cast<int>(std::clamp(height_rows, 1L, rows))};
  }
  const long width_columns = (2 * rows * cell_height * kScreenWidth + kScreenHeight * cell_width) /
                             (2 * kScreenHeight * cell_width);
  return {static_cast<int>(std::clamp(width_columns, 1L, columns)), static_cast<int>(rows)};
}

}  // namespace grating
