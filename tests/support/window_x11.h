// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Xlib's Display, without its header's macros.
struct _XDisplay;

namespace grating::e2e {

using XWindowId = unsigned long;

// A test's own connection to an X server, to find the program's picture windows, read them
// back and act on them as the window manager and the keyboard would.
class XClient {
 public:
  explicit XClient(const std::string& display_name);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool connected() const { return display_ != nullptr; }
  // Closes the connection (before the server goes, which would end this process otherwise).
  void Disconnect();

  // A mapped top-level window that has a _NET_WM_PID and is not `other_than`.
  std::optional<XWindowId> FindWindow(XWindowId other_than = 0);
  std::optional<XWindowId> WaitForWindow(std::chrono::milliseconds timeout,
                                         XWindowId other_than = 0);
  // A mapped top-level window whose title (_NET_WM_NAME) begins with `title`.
  std::optional<XWindowId> WaitForWindowTitled(const std::string& title,
                                               std::chrono::milliseconds timeout);
  // True once `window` is gone or no longer mapped.
  bool WaitUntilGone(XWindowId window, std::chrono::milliseconds timeout);

  struct Geometry {
    int width;
    int height;
  };
  std::optional<Geometry> WindowGeometry(XWindowId window);
  std::optional<pid_t> WindowProcess(XWindowId window);
  std::string WindowTitle(XWindowId window);  // _NET_WM_NAME, UTF-8

  struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row
    std::uint32_t At(int x, int y) const { return pixels[y * width + x]; }
  };
  std::optional<Image> Screenshot(XWindowId window);
  // One pixel of a window, 0xRRGGBB.
  std::optional<std::uint32_t> PixelAt(XWindowId window, int x, int y);

  // The window manager's close request (WM_DELETE_WINDOW), as a title bar's close button sends.
  void RequestClose(XWindowId window);
  // Destroys the window from this connection, as another program can.
  void DestroyWindow(XWindowId window);
  void Resize(XWindowId window, int width, int height);
  // Presses the keys (X keysym names, such as "Return", or "Control_L" and "c") in this order
  // and releases them in the opposite order, as events sent to the window. Sent events leave the
  // server's own key state alone, so no key stays held when the window goes at the press.
  // A keysym that no key gives ("Cyrillic_zhe") is given to a key without symbols first.
  void PressKeys(XWindowId window, const std::vector<std::string>& keysyms);

 private:
  unsigned KeycodeFor(unsigned long keysym);

  _XDisplay* display_ = nullptr;
  std::string name_;
};

// A Wayland compositor (weston, in kiosk mode: one application window filling its output of
// width x height; no input devices) shown in a window on the X server `x_display`, with a
// runtime folder of its own. Stopped when destroyed.
class NestedWayland {
 public:
  NestedWayland(const std::string& x_display, int width, int height);
  ~NestedWayland();
  NestedWayland(const NestedWayland&) = delete;
  NestedWayland& operator=(const NestedWayland&) = delete;

  bool running() const { return compositor_ > 0; }
  // For WAYLAND_DISPLAY and XDG_RUNTIME_DIR.
  const std::string& socket() const { return socket_; }
  const std::string& runtime_directory() const { return runtime_directory_; }
  // Ends the compositor at once, as when a desktop session goes away.
  void Stop();

 private:
  pid_t compositor_ = -1;
  std::string socket_ = "grating-test";
  std::string runtime_directory_;
};

// Runs a program with arguments and DISPLAY set, and waits for it; true when it exits with 0.
bool RunWithDisplay(const std::vector<std::string>& command, const std::string& display,
                    std::chrono::milliseconds timeout);

}  // namespace grating::e2e
