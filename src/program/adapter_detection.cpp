// SPDX-License-Identifier: MIT
#include "program/adapter_detection.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "platform/terminal_image/terminal_image_adapter.h"
#include "platform/window/window_process_adapter.h"

namespace grating {
namespace {

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] != '\0';
}

// The desktop the program runs on, from the environment alone: nothing connects to it yet.
std::optional<WindowSystem> DesktopWindowSystem() {
  if (IsSet("DISPLAY")) return WindowSystem::kX11;
  if (IsSet("WAYLAND_DISPLAY")) return WindowSystem::kWayland;
  return std::nullopt;
}

// The window while it has a display; when it has none (refused, unreachable, silent past its
// deadline, no window program) the terminal is asked once whether it shows pictures, as it is
// without a desktop. Whether a window once shown keeps the pictures is the window's to say.
class WindowElseTerminal final : public GraphicsAdapter {
 public:
  WindowElseTerminal(std::unique_ptr<WindowProcessAdapter> window, TerminalChannel& terminal)
      : window_(std::move(window)), terminal_channel_(terminal) {}

  bool Open(std::string_view title_utf8) override {
    if (window_->Display() != WindowDisplay::kNone) {
      if (window_->Open(title_utf8)) {
        current_ = window_.get();
        return true;
      }
      if (window_->Display() != WindowDisplay::kNone) return false;
    }
    if (!terminal_) terminal_ = DetectTerminalImageAdapter(terminal_channel_);
    if (*terminal_ == nullptr || !(*terminal_)->Open(title_utf8)) return false;
    current_ = terminal_->get();
    return true;
  }
  void Present(const Framebuffer& frame, const Palette& palette) override {
    if (current_ != nullptr) current_->Present(frame, palette);
  }
  void Close() override {
    if (current_ != nullptr) std::exchange(current_, nullptr)->Close();
  }
  KeySource* Keys() override { return current_ != nullptr ? current_->Keys() : nullptr; }
  // The window gets ready; the terminal is asked only when the window has no display.
  void GetReady() override {
    if (window_->Display() != WindowDisplay::kNone) window_->GetReady();
  }

 private:
  std::unique_ptr<WindowProcessAdapter> window_;
  TerminalChannel& terminal_channel_;
  // The terminal's adapter once it has been asked (none when it shows no pictures).
  std::optional<std::unique_ptr<GraphicsAdapter>> terminal_;
  GraphicsAdapter* current_ = nullptr;
};

}  // namespace

std::unique_ptr<GraphicsAdapter> DetectGraphicsAdapter(TerminalChannel& terminal) {
  // The window program, from the program's own folder, is started once the first prompt is
  // out, or at the first picture.
  if (const auto system = DesktopWindowSystem()) {
    return std::make_unique<WindowElseTerminal>(
        MakeWindowProcessAdapter(WindowProgramAt(*system, WindowProgramBesideProgram())),
        terminal);
  }

  // Without a desktop: a terminal that shows images (kitty graphics, else sixel), asked once, at
  // the first picture, so that the first prompt waits for no answer.
  return MakeProbingTerminalImageAdapter(terminal);
}

}  // namespace grating
