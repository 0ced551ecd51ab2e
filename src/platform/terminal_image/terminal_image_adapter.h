#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/graphics/graphics_adapter.h"
#include "platform/console/terminal_channel.h"
#include "platform/terminal_image/terminal_probe.h"

namespace grating {

// How long the probe waits for the terminal's replies; a terminal that answers none costs this
// once.
inline constexpr std::chrono::milliseconds kProbeTimeout{250};

// The kitty image id of the pictures.
inline constexpr std::uint32_t kPictureImageId = 0x67726175;

// Asks the terminal once whether it shows pictures (kitty graphics, else sixel) and gives the
// adapter for them, or nullptr: for a channel that is not a terminal on both input and output,
// and for a terminal that shows neither.
std::unique_ptr<GraphicsAdapter> DetectTerminalImageAdapter(TerminalChannel& terminal);

// The same, asked later: nothing is written now; the first Detect or Open asks the terminal (as
// DetectTerminalImageAdapter does, once) and detects nothing where it shows no pictures. nullptr
// for a channel that is not a terminal on both input and output.
std::unique_ptr<GraphicsAdapter> MakeProbingTerminalImageAdapter(TerminalChannel& terminal);

// The picture drawn in the terminal itself with `protocol` (not kNone): at the top left of the
// cleared screen, the cursor hidden and the text the console writes (the echo of the line typed
// while the picture waits for Enter) not shown while it is open; Close removes it and leaves the
// screen empty. `text_area` stands in for the size in pixels where the terminal does not report
// it with its size.
std::unique_ptr<GraphicsAdapter> MakeTerminalImageAdapter(TerminalChannel& terminal,
                                                          ImageProtocol protocol,
                                                          std::optional<PixelSize> text_area);

}  // namespace grating
