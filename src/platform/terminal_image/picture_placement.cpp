// SPDX-License-Identifier: MIT
#include "platform/terminal_image/picture_placement.h"

#include <algorithm>

#include "platform/graphics/framebuffer.h"

namespace grating {
namespace {

// At least one pixel per cell, so that the cell sizes FitPicture divides by are never zero.
bool PixelsKnown(const TerminalSize& size) {
  return size.columns > 0 && size.rows > 0 && size.width_pixels >= size.columns &&
         size.height_pixels >= size.rows;
}

}  // namespace

PictureFit FitPicture(const TerminalSize& size, int rows_kept_free) {
  if (!PixelsKnown(size)) return {};
  // Whole cells: a terminal may count its border into the size (xterm adds two pixels a side).
  const int cell_width = size.width_pixels / size.columns;
  const int cell_height = size.height_pixels / size.rows;
  const int width = size.columns * cell_width;
  // With no more rows than are kept free the height is 0, so the scale falls to 0 and the picture
  // does not fit.
  const int height = std::max(0, size.rows - rows_kept_free) * cell_height;
  const int scale = std::min({width / kScreenWidth, height / kScreenHeight,
                              kMaximumPictureSide / std::max(kScreenWidth, kScreenHeight)});
  PictureFit fit;
  if (scale < 1) {
    fit.fits = false;
    fit.scale = 0;
    // Rounded up, as a partly covered cell is needed whole: 640 pixels in cells 9 wide take 72
    // columns.
    fit.columns_needed = (kScreenWidth + cell_width - 1) / cell_width;
    fit.rows_needed = (kScreenHeight + cell_height - 1) / cell_height + rows_kept_free;
    return fit;
  }
  fit.scale = scale;
  // Rounded down to a whole cell: 1280 pixels in cells 16 wide at scale 1 leave 320 on the left,
  // column 20.
  fit.column = (width - kScreenWidth * scale) / 2 / cell_width;
  fit.row = (height - kScreenHeight * scale) / 2 / cell_height;
  return fit;
}

}  // namespace grating
