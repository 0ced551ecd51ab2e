// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/driver_file.h"
#include "platform/graphics/framebuffer.h"
#include "platform/graphics/graphics_adapter.h"

namespace grating {

// The graphics operations over the in-memory 640x480 framebuffer. While graphics mode is not open
// every operation but CloseGraph writes "BGI Error: Graphics not initialized (use InitGraph)" and
// a line end to the console and ends the program with exit code 1.

inline constexpr int grOk = 0;
inline constexpr int grNotDetected = -2;
inline constexpr int grFileNotFound = -3;
inline constexpr int grInvalidDriver = -4;
inline constexpr int grNoLoadMem = -5;

// The adapter that InitGraph detects; nullptr means no adapter (-2). Set once at start (and by
// tests); a picture open on the adapter it replaces is released first.
void PrepareGraphics(std::unique_ptr<GraphicsAdapter> adapter);

// Lets the prepared adapter get ready for the first picture while the program waits for the
// student (GraphicsAdapter::GetReady).
void GetGraphicsReady();

// driver 0 detects the adapter; mode is set and not used; an empty path is the current directory,
// where the driver file EGAVGA.BGI is looked up (a non-empty path names the folder instead).
// The file is read each time. No prepared adapter, a driver number other than 0 or 9 (VGA), an
// adapter that detects nothing to show on, or one that refuses to open the picture give
// grNotDetected; a missing file grFileNotFound; a
// file that cannot be read or is not valid grInvalidDriver. On success driver is 9 and mode 2,
// and a picture already open is closed first.
void InitGraph(int& driver, int& mode, std::string_view path);
// A driver profile that InitGraph takes in place of the driver file, for a program that carries
// its driver within itself; empty goes back to looking the file up.
void UseBuiltInDriver(std::optional<DriverProfile> profile);
// The result of the last InitGraph.
int GraphResult();
// Colours keep their low four bits.
void SetColor(int colour);
void Rectangle(int x1, int y1, int x2, int y2);
// Pattern 0 fills with the background colour 0; every other pattern fills solid in `colour`.
void SetFillStyle(int pattern, int colour);
void Bar(int x1, int y1, int x2, int y2);
void Line(int x1, int y1, int x2, int y2);
// Each byte takes 8 columns; bytes outside printable ASCII leave their cell as it is.
void OutTextXY(int x, int y, std::string_view text);
void CloseGraph();

// What the next picture is, for the window title (UTF-8).
void SetPictureTitle(std::string title_utf8);

// The screen as drawn so far, and whether graphics mode is open.
const Framebuffer& GraphicsScreen();
const Palette& GraphicsPalette();
bool GraphicsModeOpen();

// Shows the screen through the adapter; the console calls it whenever it waits for a key.
void PresentGraphics();

// Removes an open picture without touching the console's text; afterwards graphics mode is
// closed.
void ReleaseGraphics();

}  // namespace grating
