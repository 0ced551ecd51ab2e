#pragma once

#include "platform/console/terminal_channel.h"
#include "platform/terminal_image/terminal_probe.h"

namespace grating {

// How much of the 640x480 picture a terminal of `size` can show. The pictures are placed at the
// top left; a terminal that does not say its size in pixels is taken to be large enough.

// Sixel images are not scaled, and a sixel image reaching the last text row scrolls the screen:
// the picture is cut to the terminal's width and to the text rows above the last one.
PixelSize SixelVisibleArea(const TerminalSize& size);

// Kitty images are scaled by the terminal into a box of text cells: the box that shows all of the
// picture, as near its proportions as whole cells allow; {0, 0} when it fits at its own size.
struct CellBox {
  int columns = 0;
  int rows = 0;
  friend bool operator==(const CellBox&, const CellBox&) = default;
};
CellBox KittyScaledCells(const TerminalSize& size);

}  // namespace grating
