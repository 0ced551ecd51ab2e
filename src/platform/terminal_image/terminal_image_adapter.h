// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/graphics/graphics_adapter.h"
#include "platform/console/terminal_channel.h"
#include "platform/terminal_image/terminal_probe.h"

namespace grating {

// How long after the question the terminal's replies are awaited: long enough for a slow link (a
// round trip over a far network); the device attributes, which every terminal answers last, end
// the wait at once. A terminal that answers none costs what is left of it at the first picture.
inline constexpr std::chrono::milliseconds kProbeDeadline{5000};

// The kitty image id of the pictures.
inline constexpr std::uint32_t kPictureImageId = 0x67726175;

// Asks the terminal whether it shows pictures (kitty graphics, else sixel), without waiting for
// the answer; nothing for a channel that is not a terminal on both input and output, or for a
// terminal whose TERM says it shows no images (ShowsNoImages).
void AskTerminalImageProbe(TerminalChannel& terminal);
// Awaits the answer to that question and gives the adapter for the pictures, or nullptr: for a
// channel that is not a terminal, for one whose TERM says it shows no images, and for a terminal
// that shows neither.
std::unique_ptr<GraphicsAdapter> TerminalImageAdapterFromAnswers(TerminalChannel& terminal);
// The two at once.
std::unique_ptr<GraphicsAdapter> DetectTerminalImageAdapter(TerminalChannel& terminal);

// The same, asked later: nothing is written now; GetReady (once the first prompt is out) asks the
// terminal, and the first Detect or Open awaits its answer (asking first if GetReady has not)
// and detects nothing where it shows no pictures. nullptr for a channel that is not a terminal
// on both input and output, and for a terminal whose TERM says it shows no images.
std::unique_ptr<GraphicsAdapter> MakeProbingTerminalImageAdapter(TerminalChannel& terminal);

// The picture drawn in the terminal itself with `protocol` (not kNone): on the cleared screen,
// magnified by the largest whole factor that the text area holds and centred, or, where the
// window cannot hold it at its own size, a note saying how large the window must be (the
// picture follows once the window is enlarged); the cursor hidden and the text the console
// writes (the echo of the line typed while the picture waits for Enter) not shown while it is
// open; Close removes it and leaves the screen empty. `text_area` (the probe's, for the terminal's
// size now) gives the size in pixels where the terminal does not report it with its size.
std::unique_ptr<GraphicsAdapter> MakeTerminalImageAdapter(TerminalChannel& terminal,
                                                          ImageProtocol protocol,
                                                          std::optional<PixelSize> text_area);

}  // namespace grating
