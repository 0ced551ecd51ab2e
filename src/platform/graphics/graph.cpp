#include "platform/graphics/graph.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/console/console.h"
#include "platform/graphics/driver_file.h"
#include "platform/graphics/font8x8.h"
#include "platform/posix/program_end.h"
#include "platform/posix/regular_file.h"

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

// Blackens the screen, writing only the pages of it that are not black already: storage that
// was never drawn on stays untouched and costs no memory.
void BlackenScreen() {
  constexpr std::size_t kPage = 4096;
  constexpr std::uint8_t kBlackPair = kBackground | kBackground << 4;
  auto& pairs = graphics_screen.pairs;
  for (std::size_t at = 0; at < pairs.size(); at += kPage) {
    const auto first = pairs.begin() + static_cast<std::ptrdiff_t>(at);
    const auto last =
        pairs.begin() + static_cast<std::ptrdiff_t>(std::min(at + kPage, pairs.size()));
    if (std::any_of(first, last, [](std::uint8_t pair) { return pair != kBlackPair; })) {
      std::fill(first, last, kBlackPair);
      ++graphics_screen.changes;
    }
  }
}

// Keeps a colour number inside the 16 colours of the screen: only its low four bits count.
std::uint8_t ColourIndex(int colour) { return static_cast<std::uint8_t>(colour & 0x0F); }

// Every graphics operation but CloseGraph needs graphics mode; without it the program ends.
void RequireGraphicsMode() {
  if (graphics.adapter != nullptr) return;
  WriteText("BGI Error: Graphics not initialized (use InitGraph)");
  WriteLineEnd();
  EndProgram(1);
}

// Sets one pixel; true when it was of another colour.
bool SetScreenPixel(std::size_t index, std::uint8_t colour) {
  if (graphics_screen.Pixel(index) == colour) return false;
  graphics_screen.SetPixel(index, colour);
  return true;
}

void Plot(long long x, long long y, std::uint8_t colour) {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
  if (SetScreenPixel(Framebuffer::Index(static_cast<int>(x), static_cast<int>(y)), colour))
    ++graphics_screen.changes;
}

// Fills the rectangle between two corners, both included, clipped at the screen's edges.
void FillRectangle(int x1, int y1, int x2, int y2, std::uint8_t colour) {
  const int left = std::max(std::min(x1, x2), 0);
  const int right = std::min(std::max(x1, x2), kScreenWidth - 1);
  const int top = std::max(std::min(y1, y2), 0);
  const int bottom = std::min(std::max(y1, y2), kScreenHeight - 1);
  if (left > right) return;
  const auto pair = static_cast<std::uint8_t>(colour | colour << 4);
  bool changed = false;
  for (int y = top; y <= bottom; ++y) {
    // A pixel at either end that shares its byte with one outside, then whole bytes.
    std::size_t first = Framebuffer::Index(left, y);
    std::size_t end = Framebuffer::Index(right, y) + 1;
    if (first % 2 == 1) changed = SetScreenPixel(first++, colour) || changed;
    if (end % 2 == 1 && first < end) changed = SetScreenPixel(--end, colour) || changed;
    const auto from = graphics_screen.pairs.begin() + static_cast<std::ptrdiff_t>(first / 2);
    const auto to = graphics_screen.pairs.begin() + static_cast<std::ptrdiff_t>(end / 2);
    if (std::all_of(from, to, [pair](std::uint8_t bits) { return bits == pair; })) continue;
    std::fill(from, to, pair);
    changed = true;
  }
  if (changed) ++graphics_screen.changes;
}

__extension__ typedef __int128 Wide;

// A line from (x1, y1) to (x2, y2), both ends included: one pixel for each step along the longer
// axis, the other coordinate the nearest to the ideal line (a half step goes towards the far end),
// as the incremental midpoint algorithm draws it. Only the steps that fall on the screen are
// visited, so far-off coordinates cost nothing.
void DrawLine(int x1, int y1, int x2, int y2, std::uint8_t colour) {
  const long long dx = static_cast<long long>(x2) - x1;
  const long long dy = static_cast<long long>(y2) - y1;
  const bool steep = (dy < 0 ? -dy : dy) > (dx < 0 ? -dx : dx);
  // Along the major axis m, across it n.
  const long long m1 = steep ? y1 : x1;
  const long long n1 = steep ? x1 : y1;
  const long long dm = steep ? dy : dx;
  const long long dn = steep ? dx : dy;
  const long long m_step = dm < 0 ? -1 : 1;
  const long long n_step = dn < 0 ? -1 : 1;
  const long long m_length = dm < 0 ? -dm : dm;
  const long long n_length = dn < 0 ? -dn : dn;
  const long long m_limit = steep ? kScreenHeight - 1 : kScreenWidth - 1;

  // The steps t = 0..m_length whose major coordinate m1 + m_step * t lies on the screen.
  long long first = m_step > 0 ? -m1 : m1 - m_limit;
  long long last = m_step > 0 ? m_limit - m1 : m1;
  first = std::max(first, 0LL);
  last = std::min(last, m_length);
  for (long long t = first; t <= last; ++t) {
    const long long m = m1 + m_step * t;
    long long offset = 0;
    if (m_length > 0) {
      offset = static_cast<long long>((Wide{2} * t * n_length + m_length) / (Wide{2} * m_length));
    }
    const long long n = n1 + n_step * offset;
    if (steep) {
      Plot(n, m, colour);
    } else {
      Plot(m, n, colour);
    }
  }
}

// The built-in driver, else the driver file in `folder` (the current directory when empty), or
// the error code. Only a regular file is read, and only up to the largest size of a driver file.
std::pair<std::optional<DriverProfile>, int> LoadDriver(std::string_view folder) {
  if (graphics.built_in_driver) return {graphics.built_in_driver, grOk};
  std::string path(folder.empty() ? std::string_view(".") : folder);
  if (path.back() != '/') path += '/';
  path += kDriverFileName;
  const RegularFileText file = ReadRegularFile(path, kLargestDriverFile);
  if (file.look == FileLook::kMissing) return {std::nullopt, grFileNotFound};
  if (file.look != FileLook::kRegular) return {std::nullopt, grInvalidDriver};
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
  BlackenScreen();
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
  DrawLine(x1, y1, x2, y1, graphics.colour);
  DrawLine(x2, y1, x2, y2, graphics.colour);
  DrawLine(x2, y2, x1, y2, graphics.colour);
  DrawLine(x1, y2, x1, y1, graphics.colour);
}

void SetFillStyle(int pattern, int colour) {
  RequireGraphicsMode();
  graphics.fill_colour = pattern == kEmptyFill ? kBackground : ColourIndex(colour);
}

void Bar(int x1, int y1, int x2, int y2) {
  RequireGraphicsMode();
  FillRectangle(x1, y1, x2, y2, graphics.fill_colour);
}

void Line(int x1, int y1, int x2, int y2) {
  RequireGraphicsMode();
  DrawLine(x1, y1, x2, y2, graphics.colour);
}

void OutTextXY(int x, int y, std::string_view text) {
  RequireGraphicsMode();
  long long left = x;
  for (char character : text) {
    const Glyph& glyph = GlyphOf(static_cast<std::uint8_t>(character));
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int column = 0; column < kGlyphWidth; ++column) {
        if ((glyph[static_cast<std::size_t>(row)] & (0x80u >> column)) != 0) {
          Plot(left + column, static_cast<long long>(y) + row, graphics.colour);
        }
      }
    }
    left += kGlyphWidth;
    if (left >= kScreenWidth) break;
  }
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
