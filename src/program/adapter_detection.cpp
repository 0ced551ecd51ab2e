// SPDX-License-Identifier: MIT
#include "program/adapter_detection.h"

#include <cstdlib>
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

// The window while its display answers; a display that cannot be reached at the first picture
// (refused, unreachable, silent past its deadline, no window program) counts as none, and the
// terminal is asked then whether it shows pictures, as it is without a desktop.
class WindowElseTerminal final : public GraphicsAdapter {
 public:
  WindowElseTerminal(std::unique_ptr<GraphicsAdapter> window, TerminalChannel& terminal)
      : window_(std::move(window)), terminal_channel_(terminal) {}

  bool Open(std::string_view title_utf8) override {
    if (!window_failed_) {
      if (window_->Open(title_utf8)) {
        window_opened_ = true;
        current_ = window_.get();
        return true;
      }
      // A window that has been shown before does not give way: its display has gone.
      if (window_opened_) return false;
      window_failed_ = true;
      terminal_ = DetectTerminalImageAdapter(terminal_channel_);
    }
    if (terminal_ == nullptr || !terminal_->Open(title_utf8)) return false;
    current_ = terminal_.get();
    return true;
  }
  void Present(const Framebuffer& frame, const Palette& palette) override {
    if (current_ != nullptr) current_->Present(frame, palette);
  }
  void Close() override {
    if (current_ != nullptr) std::exchange(current_, nullptr)->Close();
  }
  KeySource* Keys() override { return current_ != nullptr ? current_->Keys() : nullptr; }
  // The window gets ready; the terminal is asked only when the window has failed.
  void GetReady() override {
    if (!window_failed_) window_->GetReady();
  }

 private:
  std::unique_ptr<GraphicsAdapter> window_;
  TerminalChannel& terminal_channel_;
  std::unique_ptr<GraphicsAdapter> terminal_;
  GraphicsAdapter* current_ = nullptr;
  bool window_opened_ = false;
  bool window_failed_ = false;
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
