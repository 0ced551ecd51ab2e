// SPDX-License-Identifier: MIT
#include "teacher/internal/picture_capture.h"

#include <string_view>
#include <utility>

#include "platform/console/console.h"
#include "platform/console/console_device.h"
#include "platform/graphics/driver_file.h"
#include "platform/graphics/graph.h"
#include "platform/graphics/graphics_adapter.h"
#include "teacher/built_in_driver.h"

namespace grating {
namespace {

constexpr Key kEnter = CharacterKey('\r');

// A console with no screen and a keyboard on which Enter is always pressed.
class HeadlessConsole : public ConsoleDevice {
 public:
  Key NextKey() override { return kEnter; }
  bool BreakPending() override { return false; }
  void DiscardInput() override {}
  void Write(std::string_view) override {}
  void EraseBack(int) override {}
  void Clear() override {}
  void AttachKeySource(KeySource*) override {}
  void Restore() override {}
};

// Keeps the frame that each wait for a key would show.
class PictureRecorder : public GraphicsAdapter {
 public:
  bool Open(std::string_view) override {
    last_.reset();
    return true;
  }
  // Copies the frame and palette, and each call replaces the copy before it, so the last one shown
  // remains.
  void Present(const Framebuffer& frame, const Palette& palette) override {
    last_ = CapturedPicture{frame, palette};
  }
  // Keeps the recorded frame, so that it can still be collected after the picture has closed
  // graphics mode.
  void Close() override {}

  std::optional<CapturedPicture> TakeLast() { return std::exchange(last_, std::nullopt); }

 private:
  std::optional<CapturedPicture> last_;
};

}  // namespace

// The console's text goes nowhere, each wait for a key is answered with Enter at once, and
// graphics mode opens on a recorder with the built-in driver, so that no driver file and no
// current folder matter.
struct PictureCapture::StandIns {
  HeadlessConsole console;
  PictureRecorder* recorder = nullptr;
};

PictureCapture::PictureCapture() : stand_ins_(std::make_unique<StandIns>()) {
  StartConsole(stand_ins_->console);
  auto recorder = std::make_unique<PictureRecorder>();
  stand_ins_->recorder = recorder.get();
  PrepareGraphics(std::move(recorder));
  UseBuiltInDriver(ParseDriverFile(kBuiltInDriverText));
}

PictureCapture::~PictureCapture() {
  UseBuiltInDriver(std::nullopt);
  PrepareGraphics(nullptr);
}

std::optional<CapturedPicture> PictureCapture::Capture(const std::function<void()>& picture) {
  stand_ins_->recorder->TakeLast();
  picture();
  return stand_ins_->recorder->TakeLast();
}

}  // namespace grating
