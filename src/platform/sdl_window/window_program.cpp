// SPDX-License-Identifier: MIT
// The window program, grating-window: the picture window (SDL2) in a process of its own beside
// the program, so that a display that stops answering, an error of the window system's or a
// fault in its libraries never holds or takes the program with it. It is started while the
// student reads the first prompt, loads SDL2 and the window system's libraries then, and
// connects to the display only at the first picture. What it is told and answers:
// window_protocol.h.
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>

#include "platform/sdl_window/window_adapter.h"
#include "platform/window/window_protocol.h"

#if defined(__SANITIZE_ADDRESS__)
// In builds with AddressSanitizer: SDL's session-bus connection (libdbus) keeps a buffer to the
// end of the program, which is the library's and not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace {

using namespace grating;
namespace protocol = grating::window_protocol;

void Send(const protocol::Message& message) {
  while (::send(protocol::kSocketDescriptor, &message, protocol::MessageSize(message),
                MSG_NOSIGNAL) < 0 &&
         errno == EINTR) {
  }
}

void SendKind(protocol::Kind kind, std::uint8_t slot = 0) {
  protocol::Message message{};
  message.kind = kind;
  message.slot = slot;
  Send(message);
}

// The window adapter's way out after a lost display: the program is told, and this one ends.
[[noreturn]] void OnLostDisplay() {
  SendKind(protocol::Kind::kLost);
  ::_exit(kLostDisplayExitCode);
}

// The window has lost its picture: the program sends the frame again.
void OnFrameWanted() { SendKind(protocol::Kind::kFrameWanted); }

void SendKeys(const std::deque<Key>& keys) {
  protocol::Message message{};
  message.kind = protocol::Kind::kKeys;
  for (std::size_t i = 0; i < keys.size();) {
    message.count = 0;
    for (; i < keys.size() && message.count < protocol::kMostKeys; ++i) {
      message.keys[message.count++] = {static_cast<std::uint8_t>(keys[i].kind), keys[i].code};
    }
    Send(message);
  }
}

// SDL2 brings the window system's libraries as it loads (X11 and Wayland alike), all but the GL
// ones that it loads as a window opens on Wayland, where the window's surface reaches the screen
// only through GL: those are loaded now, while the student types. They stay loaded as SDL loads
// them, each library on its own.
void LoadWindowSystemLibraries(WindowSystem system) {
  if (system != WindowSystem::kWayland) return;
  for (const char* library : {"libEGL.so.1", "libGLESv2.so.2"}) {
    ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
  }
}

#if defined(GRATING_WINDOW_FAULTS)
// Faults for the tests, in test builds only: the window program crashes, or stops answering, at
// its first frame.
enum class Fault : std::uint8_t { kNone, kCrash, kHang };
Fault FaultAsked() {
  const char* asked = std::getenv("GRATING_WINDOW_FAULT");
  if (asked == nullptr) return Fault::kNone;
  if (std::string_view(asked) == "crash") return Fault::kCrash;
  if (std::string_view(asked) == "hang") return Fault::kHang;
  return Fault::kNone;
}
void FaultAtPresent() {
  switch (FaultAsked()) {
    case Fault::kNone: return;
    case Fault::kCrash:
      ::signal(SIGSEGV, SIG_DFL);
      ::raise(SIGSEGV);
      return;
    case Fault::kHang:
      for (;;) ::pause();
  }
}
#else
void FaultAtPresent() {}
#endif

}  // namespace

int main(int argc, char** argv) {
  // Started by hand, it says what it is; the program never passes these.
  if (argc > 1 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "--version")) {
    const std::string_view text =
        std::string_view(argv[1]) == "--version"
            ? std::string_view("grating-window " GRATING_VERSION "\n")
            : std::string_view(
                  "grating-window: окно картинок программы grating; его запускает grating, а не\n"
                  "пользователь (см. man grating).\n"
                  "grating-window: the picture window of grating; grating starts it, not a user\n"
                  "(see man grating).\n");
    return ::write(STDOUT_FILENO, text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1;
  }
  // The program's end ends this one too, even while it waits on a display that does not answer.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A display that goes away is a lost display, noticed by the window adapter, not a signal.
  ::signal(SIGPIPE, SIG_IGN);
  const WindowSystem system = argc > 1 && std::string_view(argv[1]) == "wayland"
                                  ? WindowSystem::kWayland
                                  : WindowSystem::kX11;
  void* const mapped = ::mmap(nullptr, protocol::kFramesSize, PROT_READ, MAP_SHARED,
                              protocol::kFramesDescriptor, 0);
  if (mapped == MAP_FAILED) return 1;
  ::close(protocol::kFramesDescriptor);
  const auto* const frames = static_cast<const Framebuffer*>(mapped);
  LoadWindowSystemLibraries(system);
  // The window takes single keys (Enter, the break key; typed text, which no picture reads), so
  // compose sequences mean nothing there, while the window system's table of them for a UTF-8
  // locale would hold some 0.4 MB of this program's memory from the first window to the end:
  // the table is an empty file. Keys and text, Cyrillic included, come as before.
  ::setenv("XCOMPOSEFILE", "/dev/null", 1);

  std::unique_ptr<GraphicsAdapter> window =
      MakeWindowAdapter(system, OnLostDisplay, OnFrameWanted);
  bool open = false;
  std::deque<Key> keys;
  protocol::Message message{};
  for (;;) {
    KeySource* const source = open ? window->Keys() : nullptr;
    const int source_descriptor = source != nullptr ? source->WaitDescriptor() : -1;
    pollfd descriptors[2] = {{protocol::kSocketDescriptor, POLLIN, 0},
                             {source_descriptor, POLLIN, 0}};
    if (::poll(descriptors, source_descriptor >= 0 ? 2 : 1, -1) < 0) continue;
    if (source_descriptor >= 0 && descriptors[1].revents != 0) {
      keys.clear();
      source->TakeKeys(keys);
      SendKeys(keys);
    }
    if (descriptors[0].revents == 0) continue;
    const ssize_t got = ::recv(protocol::kSocketDescriptor, &message, sizeof message, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the program has ended
    switch (message.kind) {
      case protocol::Kind::kOpen: {
        const std::size_t length = std::min<std::size_t>(message.count, protocol::kMostText);
        open = window->Open(std::string_view(message.text, length));
        SendKind(protocol::Kind::kOpened, open ? 1 : 0);
        break;
      }
      case protocol::Kind::kPresent: {
        if (!open || message.slot >= protocol::kFrameSlots) break;
        FaultAtPresent();
        Palette palette{};
        for (std::size_t i = 0; i < palette.size(); ++i) {
          palette[i] = {message.palette[i][0], message.palette[i][1], message.palette[i][2]};
        }
        window->Present(frames[message.slot], palette);
        SendKind(protocol::Kind::kShown, message.slot);
        break;
      }
      case protocol::Kind::kClose:
        if (open) window->Close();
        open = false;
        break;
      default: break;
    }
  }
  window.reset();
  return 0;
}
