#include "exercise/adapter_detection.h"

#include <cstdlib>
#include <optional>

#include "platform/terminal_image/terminal_image_adapter.h"
#include "platform/window/deferred_window_adapter.h"
#include "platform/window/window_adapter.h"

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

}  // namespace

std::unique_ptr<GraphicsAdapter> DetectGraphicsAdapter(TerminalChannel& terminal) {
  // The window module is loaded at the first picture, from the program's own folder.
  if (const auto system = DesktopWindowSystem()) {
    return MakeDeferredWindowAdapter(*system, WindowModuleBesideProgram());
  }

  // Without a desktop: a terminal that shows images (kitty graphics, else sixel), asked once.
  return DetectTerminalImageAdapter(terminal);
}

}  // namespace grating
