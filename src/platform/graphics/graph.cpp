// SPDX-License-Identifier: MIT
#include "platform/graphics/graph.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/console/console.h"
#include "platform/graphics/driver_file.h"
#include "platform/graphics/raster.h"
#include "platform/posix/regular_file.h"
#include "platform/program_end/program_end.h"

namespace grating {
namespace {

// The adapter and mode numbers that detection reports: a VGA in its 640x480 16-colour mode.
constexpr int kDetect = 0;
constexpr int kVgaDriver = 9;
constexpr int kVgaHighMode = 2;

constexpr int kEmptyFill = 0;
constexpr std::uint8_t kBackground = 0;
constexpr std::uint8_t kHighestColour = kColourCount - 1;

// The open picture as the console holds it, while graphics mode is open.
class OpenPicture final : public PictureAttachment {
 public:
  void Present() override { PresentGraphics(); }
  void Release() override;
  KeySource* Keys() override;
};

// Global: the drawing state of the graphics services. `prepared` is the adapter InitGraph opens
// pictures on; `adapter` is set while graphics mode is open and is the adapter that the picture
// was opened on, and `attachment` is then attached to the console.
struct GraphicsState {
  std::unique_ptr<GraphicsAdapter> prepared;
  GraphicsAdapter* adapter = nullptr;
  OpenPicture attachment;
  Palette palette{};
  std::uint8_t colour = kHighestColour;
  std::uint8_t fill_colour = kHighestColour;
  int result = grOk;
  std::string title;
  std::optional<DriverProfile> built_in_driver;
};
GraphicsState graphics;
// Global: the screen as drawn, apart from the rest of the state, so that it starts black in
// zero-initialised storage and nothing clears it before the program starts.
constinit Framebuffer graphics_screen;

// Keeps a colour number inside the 16 colours of the screen: only its low four bits count.
std::uint8_t ColourIndex(int colour) { return static_cast<std::uint8_t>(colour & 0x0F); }

// The one place where the graphics services end the program: an operation without graphics
// mode, which the program cannot go on from.
[[noreturn]] void EndWithoutGraphicsMode() {
  WriteText("BGI Error: Graphics not initialized (use InitGraph)");
  WriteLineEnd();
  EndProgram(1);
}

// Every graphics operation but CloseGraph needs graphics mode; without it the program ends.
void RequireGraphicsMode() {
  if (graphics.adapter == nullptr) EndWithoutGraphicsMode();
}

// The built-in driver, else the driver file in `folder` (the current directory when empty), or
// the error code. Only a regular file is read, and only up to the largest size of a driver file.
std::pair<std::optional<DriverProfile>, int> LoadDriver(std::string_view folder) {
  if (graphics.built_in_driver) return {graphics.built_in_driver, grOk};
  std::string path(folder.empty() ? std::string_view(".") : folder);
  if (path.back() != '/') path += '/';
  path += kDriverFileName;
  const RegularFileText file = ReadRegularFile(path, kLargestDriverFile);
  if (file.outcome == FileOutcome::kMissing) return {std::nullopt, grFileNotFound};
  if (file.outcome != FileOutcome::kRegular) return {std::nullopt, grInvalidDriver};
  auto profile = ParseDriverFile(file.text);
  if (!profile) return {std::nullopt, grInvalidDriver};
  return {std::move(profile), grOk};
}

// Closes the open picture on its adapter; the console's text is not touched.
void CloseAdapter() {
  GraphicsAdapter* adapter = std::exchange(graphics.adapter, nullptr);
  if (adapter != nullptr) adapter->Close();
}

// Takes the picture from the console and closes it.
void DetachAndClose() {
  if (graphics.adapter == nullptr) return;
  AttachPicture(nullptr);
  CloseAdapter();
}

void OpenPicture::Release() { CloseAdapter(); }

KeySource* OpenPicture::Keys() {
  return graphics.adapter != nullptr ? graphics.adapter->Keys() : nullptr;
}

}  // namespace

void PrepareGraphics(std::unique_ptr<GraphicsAdapter> adapter) {
  // An open picture belongs to the adapter that is being replaced.
  ReleaseGraphics();
  graphics.prepared = std::move(adapter);
}

void GetGraphicsReady() {
  if (graphics.prepared != nullptr) graphics.prepared->GetReady();
}

void InitGraph(int& driver, int& mode, std::string_view path) {
  DetachAndClose();
  GraphicsAdapter* adapter = graphics.prepared.get();
  if (adapter == nullptr || (driver != kDetect && driver != kVgaDriver) || !adapter->Detect()) {
    graphics.result = grNotDetected;
    return;
  }
  auto [profile, result] = LoadDriver(path);
  if (!profile) {
    graphics.result = result;
    return;
  }
  if (!adapter->Open(graphics.title)) {
    graphics.result = grNotDetected;
    return;
  }
  graphics.adapter = adapter;
  BlackenScreen(graphics_screen);
  graphics.palette = profile->palette;
  graphics.colour = kHighestColour;
  graphics.fill_colour = kHighestColour;
  graphics.result = grOk;
  driver = kVgaDriver;
  mode = kVgaHighMode;
  AttachPicture(&graphics.attachment);
}

void UseBuiltInDriver(std::optional<DriverProfile> profile) {
  graphics.built_in_driver = std::move(profile);
}

int GraphResult() { return graphics.result; }

void SetColor(int colour) {
  RequireGraphicsMode();
  graphics.colour = ColourIndex(colour);
}

void Rectangle(int x1, int y1, int x2, int y2) {
  RequireGraphicsMode();
  DrawLine(graphics_screen, x1, y1, x2, y1, graphics.colour);
  DrawLine(graphics_screen, x2, y1, x2, y2, graphics.colour);
  DrawLine(graphics_screen, x2, y2, x1, y2, graphics.colour);
  DrawLine(graphics_screen, x1, y2, x1, y1, graphics.colour);
}

void SetFillStyle(int pattern, int colour) {
  RequireGraphicsMode();
  graphics.fill_colour = pattern == kEmptyFill ? kBackground : ColourIndex(colour);
}

void Bar(int x1, int y1, int x2, int y2) {
  RequireGraphicsMode();
  FillRectangle(graphics_screen, x1, y1, x2, y2, graphics.fill_colour);
}

void Line(int x1, int y1, int x2, int y2) {
  RequireGraphicsMode();
  DrawLine(graphics_screen, x1, y1, x2, y2, graphics.colour);
}

void OutTextXY(int x, int y, std::string_view text) {
  RequireGraphicsMode();
  DrawText(graphics_screen, x, y, text, graphics.colour);
}

void CloseGraph() {
  if (graphics.adapter == nullptr) return;
  DetachAndClose();
  ClearScreen();
}

void SetPictureTitle(std::string title_utf8) { graphics.title = std::move(title_utf8); }

const Framebuffer& GraphicsScreen() { return graphics_screen; }
const Palette& GraphicsPalette() { return graphics.palette; }
bool GraphicsModeOpen() { return graphics.adapter != nullptr; }

void PresentGraphics() {
  if (graphics.adapter != nullptr) graphics.adapter->Present(graphics_screen, graphics.palette);
}

void ReleaseGraphics() { DetachAndClose(); }

}  // namespace grating
