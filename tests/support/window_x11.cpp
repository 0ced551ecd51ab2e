// SPDX-License-Identifier: MIT
#include "support/window_x11.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

#include "support/pty_session.h"

namespace grating::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Windows vanish while they are being looked at; such errors only mean "gone".
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Xlib allocates the property data, so it must go back through XFree and not delete.
struct XFreeData {
  void operator()(unsigned char* data) const { XFree(data); }
};

// Up to `length` items of a window's property of the given type, freed with it.
struct Property {
  // Bits per item (8, 16 or 32); count is in items, not bytes.
  int format = 0;
  unsigned long count = 0;
  std::unique_ptr<unsigned char, XFreeData> data;
};

// Nothing when the window or the property is missing. A property of another type comes back with
// no items, so callers needing a value check count. Xlib measures length in 32-bit units: the 1024
// asked for a title allows 4096 bytes.
std::optional<Property> ReadProperty(Display* display, Window window, const char* name, Atom type,
                                     long length) {
  Property property;
  Atom actual_type = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, length, False,
                         type, &actual_type, &property.format, &property.count, &after,
                         &data) != Success ||
      data == nullptr) {
    return std::nullopt;
  }
  property.data.reset(data);
  return property;
}

std::optional<unsigned long> CardinalProperty(Display* display, Window window, const char* name) {
  const auto property = ReadProperty(display, window, name, XA_CARDINAL, 1);
  if (!property || property->count != 1 || property->format != 32) return std::nullopt;
  // Xlib hands out 32-bit items as an array of C longs, 8 bytes each on a 64-bit system, so
  // reading them as 32-bit integers would be wrong for arrays.
  return *reinterpret_cast<unsigned long*>(property->data.get());
}

bool Viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  // Fails for a window destroyed meanwhile, which then counts as not viewable.
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
  return attributes.map_state == IsViewable;
}

// The first mapped top-level window for which `wanted` holds.
std::optional<XWindowId> FindTopLevel(Display* display, const std::function<bool(Window)>& wanted) {
  if (display == nullptr) return std::nullopt;
  Window root_return = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::optional<XWindowId> found;
  // Lists only the direct children of the root, from the bottom of the stack to the top, so the
  // lowest match is found first. A window manager that puts windows into frames would make the
  // frames the children.
  if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count) !=
      0) {
    for (unsigned int i = 0; i < count && !found; ++i) {
      if (Viewable(display, children[i]) && wanted(children[i])) found = children[i];
    }
    if (children != nullptr) XFree(children);
  }
  return found;
}

// Calls `find` every 20 ms until it finds a window or the time is up (at once without a
// connection).
std::optional<XWindowId> WaitForWindowFound(Display* display,
                                            const std::function<std::optional<XWindowId>()>& find,
                                            std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Looks before checking the time, so even a zero timeout gets one try.
    if (const auto found = find()) return found;
    if (display == nullptr || Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The value of a colour channel given by its mask, as 0..255.
std::uint32_t Channel(unsigned long pixel, unsigned long mask) {
  // A zero mask would make the shift as wide as the type, which is undefined.
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const unsigned long maximum = mask >> shift;
  // Scales the channel's own range to 255. Mask 0xF800 gives shift 11 and maximum 31, so 31
  // becomes 255 and 16 becomes 131; an 8-bit channel keeps its value.
  return static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255 / maximum);
}

// A pixel of an image as 0xRRGGBB.
std::uint32_t PixelRgb(const XImage* image, unsigned long pixel) {
  return Channel(pixel, image->red_mask) << 16 | Channel(pixel, image->green_mask) << 8 |
         Channel(pixel, image->blue_mask);
}


}  // namespace

XClient::XClient(const std::string& display_name) : name_(display_name) {
  // Xlib's default handler ends the process on an error such as a vanished window. The handler is
  // process-wide, so it serves every connection.
  XSetErrorHandler(IgnoreXError);
  // Null when the server cannot be reached. The window searches then find nothing; the methods
  // that hand display_ straight to Xlib need an open connection.
  display_ = XOpenDisplay(name_.c_str());
}

XClient::~XClient() { Disconnect(); }

void XClient::Disconnect() {
  if (display_ != nullptr) XCloseDisplay(display_);
  // Makes a second call, such as the destructor's after an explicit Disconnect, do nothing.
  display_ = nullptr;
}

std::optional<XWindowId> XClient::FindWindow(XWindowId other_than) {
  return FindTopLevel(display_, [&](Window window) {
    // A window counts as an application's when it carries its process id; other_than leaves out
    // one already known, to find a second window.
    return window != other_than && CardinalProperty(display_, window, "_NET_WM_PID");
  });
}

std::optional<XWindowId> XClient::WaitForWindow(std::chrono::milliseconds timeout,
                                                XWindowId other_than) {
  return WaitForWindowFound(display_, [&] { return FindWindow(other_than); }, timeout);
}

std::optional<XWindowId> XClient::WaitForWindowTitled(const std::string& title,
                                                     std::chrono::milliseconds timeout) {
  return WaitForWindowFound(
      display_,
      [&] {
        return FindTopLevel(display_, [&](Window window) {
          // A prefix test: rfind from position 0 can match only at the start. An empty title
          // matches every viewable window, even an untitled one.
          return WindowTitle(window).rfind(title, 0) == 0;
        });
      },
      timeout);
}

bool XClient::WaitUntilGone(XWindowId window, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Both an unmapped and a destroyed window count as gone.
  while (Viewable(display_, window)) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::optional<XClient::Geometry> XClient::WindowGeometry(XWindowId window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, window, &attributes) == 0) return std::nullopt;
  return Geometry{attributes.width, attributes.height};
}

std::optional<pid_t> XClient::WindowProcess(XWindowId window) {
  // The program writes this property itself; the server does not check it.
  const auto pid = CardinalProperty(display_, window, "_NET_WM_PID");
  if (!pid) return std::nullopt;
  return static_cast<pid_t>(*pid);
}

std::string XClient::WindowTitle(XWindowId window) {
  // Reads only the UTF-8 title; a window that sets just the older WM_NAME gives an empty string.
  const auto property = ReadProperty(display_, window, "_NET_WM_NAME",
                                     XInternAtom(display_, "UTF8_STRING", False), 1024);
  if (!property) return {};
  return std::string(reinterpret_cast<char*>(property->data.get()), property->count);
}

std::optional<XClient::Image> XClient::Screenshot(XWindowId window) {
  const auto geometry = WindowGeometry(window);
  if (!geometry) return std::nullopt;
  // The server refuses when the window is not viewable or part of it lies off the screen; the
  // error is ignored and the image is null.
  XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(geometry->width),
                            static_cast<unsigned>(geometry->height), AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  Image shot;
  shot.width = geometry->width;
  shot.height = geometry->height;
  shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      // Row by row from the top: in a window 640 wide, pixel (5, 2) is at 2 * 640 + 5 = 1285. The
      // cast makes the product a size_t.
      shot.pixels[static_cast<std::size_t>(y) * shot.width + x] =
          PixelRgb(image, XGetPixel(image, x, y));
    }
  }
  // Frees the pixel data along with the structure, so shot must have its own copy by now.
  XDestroyImage(image);
  return shot;
}

std::optional<std::uint32_t> XClient::PixelAt(XWindowId window, int x, int y) {
  XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  // The image holds the one pixel asked for, so its coordinates are 0, 0 whatever x and y were.
  const std::uint32_t rgb = PixelRgb(image, XGetPixel(image, 0, 0));
  XDestroyImage(image);
  return rgb;
}

// Asks as a window manager's close button does: the program receives a message and decides itself
// whether to close. DestroyWindow gives it no choice.
void XClient::RequestClose(XWindowId window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window.
  XSendEvent(display_, window, False, NoEventMask, &event);
  // Requests are only buffered until now; this sends them and waits until the server has handled
  // them, not until the program has reacted.
  XSync(display_, False);
}

void XClient::DestroyWindow(XWindowId window) {
  XDestroyWindow(display_, window);
  XSync(display_, False);
}

void XClient::Resize(XWindowId window, int width, int height) {
  XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(display_, False);
}

// A key that gives the keysym: one of the keyboard's, else a key without symbols given it, as a
// keyboard layout of another language does.
unsigned XClient::KeycodeFor(unsigned long keysym) {
  if (const KeyCode code = XKeysymToKeycode(display_, keysym); code != 0) return code;
  int first = 0;
  int last = 0;
  XDisplayKeycodes(display_, &first, &last);
  int per_key = 0;
  KeySym* const map = XGetKeyboardMapping(display_, static_cast<KeyCode>(first),
                                          last - first + 1, &per_key);
  // 0 can stand for no key here and below, since X keycodes start at 8.
  if (map == nullptr) return 0;
  unsigned spare = 0;
  for (int code = last; code >= first && spare == 0; --code) {
    // The map is flat, with per_key symbols for each key: with first 8 and per_key 7, key 10
    // starts at index 14.
    const KeySym* const symbols = map + (code - first) * per_key;
    if (std::all_of(symbols, symbols + per_key, [](KeySym symbol) { return symbol == NoSymbol; })) {
      spare = static_cast<unsigned>(code);
    }
  }
  XFree(map);
  if (spare == 0) return 0;
  KeySym symbol = keysym;
  XChangeKeyboardMapping(display_, static_cast<int>(spare), 1, &symbol, 1);
  // The server tells every client of the new mapping before anything sent after it.
  XSync(display_, False);
  return spare;
}

// Presses the keys in order and releases them in reverse, as a chord is played: Control_L, c gives
// Control down, c down, c up, Control up. The events go straight to the window, so it needs no
// input focus.
void XClient::PressKeys(XWindowId window, const std::vector<std::string>& keysyms) {
  XKeyEvent event{};
  event.display = display_;
  event.window = window;
  event.root = DefaultRootWindow(display_);
  event.time = CurrentTime;
  event.x = event.y = event.x_root = event.y_root = 1;
  event.same_screen = True;
  const auto send = [&](int type, const std::string& name) {
    event.type = type;
    event.keycode = KeycodeFor(XStringToKeysym(name.c_str()));
    // True lets the event pass up to a parent window when no client selected such events on this
    // one.
    XSendEvent(display_, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
               reinterpret_cast<XEvent*>(&event));
    // An event's state tells the modifiers held before it, so the bit changes after sending:
    // Control_L goes down with the bit clear, and c and the release of Control_L carry it.
    if (name == "Control_L") event.state ^= ControlMask;
  };
  for (const std::string& name : keysyms) send(KeyPress, name);
  for (auto name = keysyms.rbegin(); name != keysyms.rend(); ++name) send(KeyRelease, *name);
  XSync(display_, False);
}

NestedWayland::NestedWayland(const std::string& x_display, int width, int height) {
  // An array and not a pointer to a literal, because mkdtemp writes the final name over the X's.
  char folder[] = "/tmp/grating-wayland-XXXXXX";  // mkdtemp makes it private (0700)
  if (mkdtemp(folder) == nullptr) return;
  // Kept before anything else can fail, so the destructor removes the directory even when no
  // compositor starts.
  runtime_directory_ = folder;
  const std::string width_option = "--width=" + std::to_string(width);
  const std::string height_option = "--height=" + std::to_string(height);
  const std::string socket_option = "--socket=" + socket_;
  const pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    // From here to exec only the child's environment and descriptors change; the test's own stay
    // as they are.
    setenv("DISPLAY", x_display.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime_directory_.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execlp("weston", "weston", "--backend=x11-backend.so", "--use-pixman",
           "--shell=kiosk-shell.so", "--no-config", "--idle-time=0", "--no-input",
           socket_option.c_str(), width_option.c_str(), height_option.c_str(),
           static_cast<char*>(nullptr));
    // Reached only when weston could not be started. _exit skips the exit handlers and buffered
    // output copied from the parent; 127 is the shell's code for a command not found.
    _exit(127);
  }
  compositor_ = child;
  // Ready once its socket is there.
  const std::string socket_path = runtime_directory_ + "/" + socket_;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (access(socket_path.c_str(), F_OK) != 0) {
    int status = 0;
    // Ends the wait after 20 seconds, or early when the child has already exited, as it does when
    // weston is not installed.
    if (Clock::now() >= deadline || waitpid(compositor_, &status, WNOHANG) == compositor_) {
      kill(compositor_, SIGKILL);
      waitpid(compositor_, nullptr, 0);
      compositor_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

NestedWayland::~NestedWayland() {
  // The compositor must be gone before its directory is removed, or it could still be using the
  // files there.
  Stop();
  if (!runtime_directory_.empty()) {
    // Whatever the compositor and its clients left behind (sockets, locks).
    std::error_code ignored;
    // The form with an error code does not throw for a file it cannot remove, which matters in a
    // destructor.
    std::filesystem::remove_all(runtime_directory_, ignored);
  }
}

void NestedWayland::Stop() {
  // Also guards kill: a pid of 0 or -1 would signal this process's group or every process it may
  // signal.
  if (compositor_ <= 0) return;
  kill(compositor_, SIGTERM);
  WaitForChild(compositor_, std::chrono::seconds(5));  // killed when it takes longer
  // Makes a later Stop, such as the destructor's, do nothing.
  compositor_ = -1;
}

// True only when the command ends with code 0 in time. The command needs at least one word, the
// program, looked up in PATH.
bool RunWithDisplay(const std::vector<std::string>& command, const std::string& display,
                    std::chrono::milliseconds timeout) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> arguments;
    for (const std::string& argument : command) {
      // execvp takes pointers to non-const characters. They point into command, which stays alive
      // until the new program replaces this one.
      arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    // execvp finds the end of the list by this null pointer.
    arguments.push_back(nullptr);
    execvp(arguments[0], arguments.data());
    _exit(127);
  }
  const auto code = WaitForChild(child, timeout);
  // No code means the time ran out, and WaitForChild has then killed the command.
  return code && *code == 0;
}

}  // namespace grating::e2e
