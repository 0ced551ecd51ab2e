// SPDX-License-Identifier: MIT
// The picture is drawn in software into the window's own surface, on X11 in bands whose memory is
// given back once shown; no GL on X11, while on Wayland SDL2 can show a surface only through
// GL(ES). SDL starts at the first Open and stops at the end of the window program; the program
// itself loads no SDL. A lost display connection calls the handler once: the window program tells
// the program and ends with kLostDisplayExitCode. Present's frame is lent for that call only, so
// that the program may give its memory back: a window that has lost its picture afterwards
// (covered, resized, exposed anew) asks for it once and keeps what it shows until the next
// Present.
#include "platform/sdl_window/window_adapter.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/graphics/shown_frame.h"
#include "platform/sdl_window/scaled_rows.h"
#include "platform/sdl_window/surface_pages.h"
#include "platform/sdl_window/window_input.h"
#include "platform/sdl_window/window_placement.h"

// Last: the window-system headers that SDL_syswm.h pulls in define many short macro names.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace grating {
namespace {

// Global: what the window adapter knows of the display connection. Xlib's callback for a broken
// connection has no room for a pointer to the adapter, and after a break no further call may
// reach the display. Xlib's default for a break prints to the terminal and exits at once; here
// the program ends by its own way out from inside the callback, which tells that the display is
// lost before anything else runs: returning into the window system's libraries with a broken
// connection can crash them before the loss is told. At the very end of the program, after
// everything has been given back, it only leaves. Either way it leaves through LeaveForLostDisplay,
// the one way out.
struct DisplayState {
  // The program's way out after a break, given by the window adapter's maker.
  LostDisplayHandler lost_display = nullptr;
  // Set when the display connection breaks (by the callback or a check of the connection).
  bool lost = false;
  // Set once the program is on its way out after a lost display, so that it ends only once.
  bool ending = false;
  // Set while SDL stops at the end of the program: a break then only leaves.
  bool quitting_video = false;
};
DisplayState display_state;

[[noreturn]] void LeaveForLostDisplay() {
  display_state.ending = true;
  // While SDL stops at the end, nobody is left to be told.
  if (!display_state.quitting_video && display_state.lost_display != nullptr) {
    display_state.lost_display();
  }
  _exit(kLostDisplayExitCode);  // the handler does not return; should it, the program still ends
}

int OnDisplayIoError(Display*) {
  display_state.lost = true;
  if (display_state.ending) return 0;
  LeaveForLostDisplay();
}

// A protocol error that reaches the handler (SDL catches those it expects itself) means the
// window has been taken from the program's hands, as when another client destroys it: the
// display counts as lost. The X library's default would end the program with its own exit code.
int OnDisplayProtocolError(Display*, XErrorEvent*) {
  display_state.lost = true;
  if (display_state.ending) return 0;
  LeaveForLostDisplay();
}

using IoErrorHandler = int (*)(Display*);
using SetIoErrorHandlerFunction = IoErrorHandler (*)(IoErrorHandler);
using ErrorHandler = int (*)(Display*, XErrorEvent*);
using SetErrorHandlerFunction = ErrorHandler (*)(ErrorHandler);
using WaylandDisplayFunction = int (*)(wl_display*);

// A function of a library that SDL has already loaded, found through SDL's own loader so that
// the program links against nothing but SDL.
template <typename Function>
Function LibraryFunction(const char* library, const char* name) {
  void* handle = SDL_LoadObject(library);
  if (handle == nullptr) return nullptr;
  return reinterpret_cast<Function>(SDL_LoadFunction(handle, name));
}

void SetHint(const char* name, const char* value) {
  SDL_SetHintWithPriority(name, value, SDL_HINT_OVERRIDE);
}

class WindowAdapter final : public GraphicsAdapter, public KeySource {
 public:
  WindowAdapter(WindowSystem system, FrameWantedHandler frame_wanted)
      : system_(system), frame_wanted_(frame_wanted) {}
  ~WindowAdapter() override;
  WindowAdapter(const WindowAdapter&) = delete;
  WindowAdapter& operator=(const WindowAdapter&) = delete;

  bool Open(std::string_view title_utf8) override;
  void Present(const Framebuffer& frame, const Palette& palette) override;
  void Close() override;
  KeySource* Keys() override { return this; }

  int WaitDescriptor() override { return window_ != nullptr ? wait_descriptor_ : -1; }
  void TakeKeys(std::deque<Key>& keys) override;

 private:
  bool StartVideo();
  bool WatchDisplayConnection();
  bool ConnectionOpen() const;
  void Redraw();
  void AskForFrame();
  void DrainEvents(std::deque<Key>& keys);
  void CheckDisplay();
  void Wake();
  void ClearWake();

  WindowSystem system_;
  FrameWantedHandler frame_wanted_;
  bool video_started_ = false;
  SDL_Window* window_ = nullptr;
  int connection_ = -1;  // the display connection's descriptor, once a window was open
  wl_display* wayland_display_ = nullptr;
  WaylandDisplayFunction wayland_display_error_ = nullptr;
  // The console waits on an epoll set of the display connection and a wake-up event; the
  // wake-up is raised when events were read from the connection but not yet handed over.
  int wait_descriptor_ = -1;
  int wake_descriptor_ = -1;
  // The frame being presented, lent by the caller for that call only; what the window shows
  // (nothing before the first Present: it is black); and whether the window has asked for the
  // frame again since it lost its picture.
  const Framebuffer* frame_ = nullptr;
  ShownFrame shown_;
  bool asked_ = false;
  ScaledRowScratch scratch_;
  std::deque<Key> pending_keys_;
};

// False once the display has closed the connection; SDL_Quit would only run into the break.
bool WindowAdapter::ConnectionOpen() const {
  if (connection_ < 0) return true;
  pollfd descriptor{connection_, POLLIN | POLLRDHUP, 0};
  if (poll(&descriptor, 1, 0) < 0) return true;
  return (descriptor.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) == 0;
}

WindowAdapter::~WindowAdapter() {
  if (video_started_ && !display_state.lost && ConnectionOpen()) {
    display_state.quitting_video = true;
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
  }
  if (wait_descriptor_ >= 0) close(wait_descriptor_);
  if (wake_descriptor_ >= 0) close(wake_descriptor_);
}

bool WindowAdapter::StartVideo() {
  if (video_started_) return true;
  SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SetHint(SDL_HINT_VIDEODRIVER, system_ == WindowSystem::kX11 ? "x11" : "wayland");
  SetHint(SDL_HINT_RENDER_DRIVER, "software");
  // SDL2's Wayland driver has no window framebuffer of its own: there, and only there, the
  // window's surface reaches the screen through SDL's GL(ES) renderer, its one way to show it.
  SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, system_ == WindowSystem::kX11 ? "0" : "1");
  SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");  // the close request alone stands for Enter
  SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (system_ == WindowSystem::kX11) {
    if (const auto set_handler = LibraryFunction<SetIoErrorHandlerFunction>(
            "libX11.so.6", "XSetIOErrorHandler")) {
      set_handler(OnDisplayIoError);
    }
    if (const auto set_handler = LibraryFunction<SetErrorHandlerFunction>(
            "libX11.so.6", "XSetErrorHandler")) {
      set_handler(OnDisplayProtocolError);
    }
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    SDL_Quit();
    return false;
  }
  video_started_ = true;
  return true;
}

// Puts the display connection into the epoll set; once per SDL session, the connection stays.
bool WindowAdapter::WatchDisplayConnection() {
  if (wait_descriptor_ >= 0) return true;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window_, &info)) return false;
  int connection = -1;
  if (info.subsystem == SDL_SYSWM_X11) {
    connection = ConnectionNumber(info.info.x11.display);
  } else if (info.subsystem == SDL_SYSWM_WAYLAND) {
    wayland_display_ = info.info.wl.display;
    const auto get_fd =
        LibraryFunction<WaylandDisplayFunction>("libwayland-client.so.0", "wl_display_get_fd");
    wayland_display_error_ = LibraryFunction<WaylandDisplayFunction>("libwayland-client.so.0",
                                                                     "wl_display_get_error");
    if (get_fd != nullptr) connection = get_fd(wayland_display_);
  }
  if (connection < 0) return false;
  const int wait = epoll_create1(EPOLL_CLOEXEC);
  const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  epoll_event readable{};
  readable.events = EPOLLIN;
  bool watched = wait >= 0 && wake >= 0;
  if (watched) {
    readable.data.fd = connection;
    watched = epoll_ctl(wait, EPOLL_CTL_ADD, connection, &readable) == 0;
  }
  if (watched) {
    readable.data.fd = wake;
    watched = epoll_ctl(wait, EPOLL_CTL_ADD, wake, &readable) == 0;
  }
  if (!watched) {
    if (wait >= 0) close(wait);
    if (wake >= 0) close(wake);
    return false;
  }
  connection_ = connection;
  wait_descriptor_ = wait;
  wake_descriptor_ = wake;
  return true;
}

bool WindowAdapter::Open(std::string_view title_utf8) {
  if (window_ != nullptr) Close();
  if (!StartVideo()) return false;

  SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const int scale = WholeScale(usable.w, usable.h);
  const int width = kScreenWidth * scale;
  const int height = kScreenHeight * scale;
  const std::string title(title_utf8);
  window_ = SDL_CreateWindow(title.c_str(), usable.x + std::max(0, (usable.w - width) / 2),
                             usable.y + std::max(0, (usable.h - height) / 2), width, height,
                             SDL_WINDOW_RESIZABLE);
  CheckDisplay();
  if (window_ == nullptr) return false;
  SDL_SetWindowMinimumSize(window_, kScreenWidth, kScreenHeight);
  if (!WatchDisplayConnection()) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    CheckDisplay();
    return false;
  }
  SDL_StartTextInput();
  shown_.Forget();  // black until the first Present, drawn when the window is exposed
  asked_ = false;
  CheckDisplay();
  return true;
}

void WindowAdapter::Present(const Framebuffer& frame, const Palette& palette) {
  if (window_ == nullptr || display_state.lost) return;
  // An unchanged picture that the window still shows is not drawn again.
  bool redraw = asked_ || shown_.Differs(frame, palette);
  frame_ = &frame;
  shown_.Remember(frame, palette);
  asked_ = false;
  // Events already waiting (the first exposure after the window was mapped) need no drawing of
  // their own.
  SDL_Event event;
  while (SDL_PollEvent(&event)) redraw = AppendEventKeys(event, pending_keys_) || redraw;
  if (redraw) Redraw();
  // Drawing waits for the display, which may read events off the connection meanwhile: take
  // them now, and let the console know if they hold keys.
  DrainEvents(pending_keys_);
  frame_ = nullptr;  // given back
  CheckDisplay();
  if (!pending_keys_.empty()) Wake();
}

void WindowAdapter::Close() {
  if (window_ == nullptr) return;
  if (display_state.lost) {
    window_ = nullptr;  // nothing more may be said to a broken connection
    return;
  }
  SDL_StopTextInput();
  SDL_DestroyWindow(window_);
  window_ = nullptr;
  shown_.Forget();
  asked_ = false;
  // Nothing that was typed or asked for this picture may reach the next one.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  pending_keys_.clear();
  ClearWake();
  CheckDisplay();
}

void WindowAdapter::TakeKeys(std::deque<Key>& keys) {
  if (window_ == nullptr || display_state.lost) return;
  ClearWake();
  keys.insert(keys.end(), pending_keys_.begin(), pending_keys_.end());
  pending_keys_.clear();
  DrainEvents(keys);
  CheckDisplay();
}

// Reads every event off the connection, converts the keys and draws again where the window
// asks for it. Drawing can read further events off the connection, so a few rounds are made;
// if events may still be left after them, the wake-up brings the console back at once.
void WindowAdapter::DrainEvents(std::deque<Key>& keys) {
  constexpr int kRounds = 4;
  for (int round = 0; round < kRounds; ++round) {
    bool redraw = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) redraw = AppendEventKeys(event, keys) || redraw;
    if (!redraw || display_state.lost) return;
    Redraw();
  }
  Wake();
}

// On X11 the window's surface is the display's own image of the window, and the picture goes out
// in bands of rows: each band is drawn, shown (SDL waits until the display has taken it) and its
// memory given back, so that the window never holds a whole scaled copy of the picture beside
// the frame it is drawn from. On Wayland the surface reaches the screen as a whole through SDL's
// renderer, and is drawn and shown at once.
void WindowAdapter::Redraw() {
  if (window_ == nullptr || display_state.lost) return;
  if (shown_.frame() != nullptr && frame_ == nullptr) {
    AskForFrame();  // outside Present the frame is not at hand
    return;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;

  constexpr int kBandBytes = 256 * 1024;
  const bool banded = system_ == WindowSystem::kX11 && surface->pitch > 0;
  const int band_rows = banded ? std::max(1, kBandBytes / surface->pitch) : surface->h;
  auto* const pixels = static_cast<std::uint8_t*>(surface->pixels);
  const auto row_at = [&](int y) {
    return pixels + static_cast<std::ptrdiff_t>(y) * surface->pitch;
  };
  const PictureInWindow place = PlacePicture(surface->w, surface->h);
  for (int top = 0; top < surface->h; top += band_rows) {
    const int bottom = std::min(surface->h, top + band_rows);
    DrawScaledRows(surface, frame_, shown_.palette(), place, top, bottom, scratch_);
    if (!banded) continue;
    const SDL_Rect band{0, top, surface->w, bottom - top};
    SDL_UpdateWindowSurfaceRects(window_, &band, 1);
    if (display_state.lost) break;
    ReleaseSurfacePages(row_at(top), row_at(bottom), pixels);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (!banded) SDL_UpdateWindowSurface(window_);
}

// Once until the frame comes: the window keeps what it shows meanwhile.
void WindowAdapter::AskForFrame() {
  if (asked_) return;
  asked_ = true;
  if (frame_wanted_ != nullptr) frame_wanted_();
}

void WindowAdapter::CheckDisplay() {
  if (!display_state.lost && wayland_display_ != nullptr && wayland_display_error_ != nullptr &&
      wayland_display_error_(wayland_display_) != 0) {
    display_state.lost = true;
  }
  if (display_state.lost && !display_state.ending) LeaveForLostDisplay();
}

void WindowAdapter::Wake() {
  if (wake_descriptor_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(wake_descriptor_, &one, sizeof one);
}

void WindowAdapter::ClearWake() {
  if (wake_descriptor_ < 0) return;
  std::uint64_t count = 0;
  [[maybe_unused]] const auto got = read(wake_descriptor_, &count, sizeof count);
}

}  // namespace

std::unique_ptr<GraphicsAdapter> MakeWindowAdapter(WindowSystem system,
                                                   LostDisplayHandler lost_display,
                                                   FrameWantedHandler frame_wanted) {
  display_state.lost_display = lost_display;
  return std::make_unique<WindowAdapter>(system, frame_wanted);
}

}  // namespace grating
