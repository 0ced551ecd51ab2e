#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/framebuffer.h"

namespace grating {

// The graphics operations over the in-memory 640x480 framebuffer. While graphics mode is not open
// every operation but CloseGraph writes "BGI Error: Graphics not initialized (use InitGraph)" and
// a line end to the console and ends the program with exit code 1.

inline constexpr int grOk = 0;
inline constexpr int grNotDetected = -2;
inline constexpr int grFileNotFound = -3;
inline constexpr int grInvalidDriver = -4;
inline constexpr int grNoLoadMem = -5;

// driver 0 detects the adapter; mode is set and not used; an empty path is the current directory,
// where the driver file EGAVGA.BGI is looked up.
void InitGraph(int& driver, int& mode, std::string_view path);
int GraphResult();
void SetColor(int colour);
void Rectangle(int x1, int y1, int x2, int y2);
void SetFillStyle(int pattern, int colour);
void Bar(int x1, int y1, int x2, int y2);
void Line(int x1, int y1, int x2, int y2);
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

// Removes an open picture without touching the console, for the end of the program; afterwards
// graphics mode is closed.
void ReleaseGraphics();

}  // namespace grating
