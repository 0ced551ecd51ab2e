#include "platform/window/deferred_window_adapter.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/foreign_thread.h"
#include "platform/program_end.h"
#include "platform/regular_file.h"
#include "platform/window/window_module.h"

#if defined(__SANITIZE_ADDRESS__)
// In builds with AddressSanitizer: SDL's session-bus connection (libdbus) keeps a buffer to the
// end of the program, which is the library's and not a leak of ours. The leak checker reads this
// from the program itself, not from a module loaded later.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace grating {
namespace {

using std::chrono::milliseconds;

// How long the program waits for the module and its libraries to load, and for any call into
// the window (which talks to the display: connecting, opening, drawing, taking events).
constexpr milliseconds kLoadLimit{10'000};
constexpr milliseconds kDisplayLimit{3'000};

// A module or an authority file larger than these is not taken.
constexpr std::size_t kLargestModule = 256u << 20;
constexpr std::size_t kLargestAuthorityFile = 1u << 20;

// The program's way out after the window module has lost the display connection.
[[noreturn]] void EndForLostDisplay() {
  CurrentConsole().Write(
      "Связь с дисплеем потеряна, окно с картинкой закрыто. Программа завершена."_cp866);
  CurrentConsole().Write("\r\n");
  EndProgram(kLostDisplayExitCode);
}

// What the module calls after a lost display. On the window's own thread it hands the way out
// to the program's thread, which waits for the call that came upon the loss.
void OnLostDisplay() {
  if (ForeignThread::OnAForeignThread()) ForeignThread::GiveUpFromInside();
  EndForLostDisplay();
}

// The X library reads the authority file named by XAUTHORITY, else .Xauthority in HOME, to its
// end. Anything but a regular file of a sane size (a FIFO, a terminal, /dev/urandom) is replaced
// by an empty authority, so that a display that wants one refuses the connection.
void KeepTheAuthorityFileSane() {
  std::string path;
  if (const char* named = std::getenv("XAUTHORITY"); named != nullptr && named[0] != '\0') {
    path = named;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    path = std::string(home) + "/.Xauthority";
  } else {
    return;
  }
  int descriptor = -1;
  const FileLook look = OpenRegularFile(path, kLargestAuthorityFile, descriptor);
  if (descriptor >= 0) ::close(descriptor);
  if (look == FileLook::kRefused) ::setenv("XAUTHORITY", "/dev/null", 1);
}

// What the calls on the window's thread work on: shared with them, so that a call left behind
// still finds it after the adapter has gone.
struct WindowCalls {
  std::unique_ptr<GraphicsAdapter> window;
  KeySource* keys = nullptr;
  bool opened = false;
  std::string title;
  const Framebuffer* frame = nullptr;  // the caller's, read while the program's thread waits
  Palette palette{};
  std::deque<Key> keys_taken;
};

class DeferredWindowAdapter final : public GraphicsAdapter, public KeySource {
 public:
  DeferredWindowAdapter(WindowSystem system, std::string module_path)
      : system_(system), module_path_(std::move(module_path)) {
    // A call that comes back after its deadline gives back what it made.
    thread_.SetLateCleanup([calls = calls_] { calls->window.reset(); });
  }
  ~DeferredWindowAdapter() override {
    if (calls_->window != nullptr && usable_) {
      thread_.Run([calls = calls_] { calls->window.reset(); }, kDisplayLimit);
    }
  }

  bool Open(std::string_view title_utf8) override;
  void Present(const Framebuffer& frame, const Palette& palette) override;
  void Close() override;
  KeySource* Keys() override { return usable_ && calls_->keys != nullptr ? this : nullptr; }

  int WaitDescriptor() override {
    return usable_ && calls_->keys != nullptr ? calls_->keys->WaitDescriptor() : -1;
  }
  void TakeKeys(std::deque<Key>& keys) override;
  // The module is loaded ahead (on the window's thread, within its limit), SDL2 with it; nothing
  // of the window starts before Open.
  void GetReady() override {
    if (calls_->window == nullptr) Load();
  }

 private:
  bool Load();
  // Runs a call on the window's thread; false when it did not end in time, after which the
  // window is never used again: a display that has not answered before its first window counts
  // as none, one that stops answering later as lost.
  bool Call(std::function<void()> call, milliseconds limit);

  WindowSystem system_;
  std::string module_path_;
  bool load_failed_ = false;
  bool usable_ = true;
  bool ever_opened_ = false;
  bool window_open_ = false;
  std::shared_ptr<WindowCalls> calls_ = std::make_shared<WindowCalls>();
  // Declared last, destroyed first: an idle thread stops before the calls' state goes.
  ForeignThread thread_;
};

bool DeferredWindowAdapter::Call(std::function<void()> call, milliseconds limit) {
  if (!usable_) return false;
  switch (thread_.Run(std::move(call), limit)) {
    case ForeignThread::Outcome::kDone: return true;
    case ForeignThread::Outcome::kBusy:
      // A break key came while a call was waited for: the program is on its way out.
      usable_ = false;
      return false;
    case ForeignThread::Outcome::kLate: break;
    case ForeignThread::Outcome::kGaveUp: usable_ = false; EndForLostDisplay();
  }
  usable_ = false;
  if (ever_opened_) EndForLostDisplay();
  return false;
}

bool DeferredWindowAdapter::Open(std::string_view title_utf8) {
  if (calls_->window == nullptr && !Load()) return false;
  window_open_ = false;
  calls_->title = title_utf8;
  calls_->opened = false;
  const bool answered = Call(
      [calls = calls_] {
        calls->opened = calls->window->Open(calls->title);
        calls->keys = calls->opened ? calls->window->Keys() : nullptr;
      },
      kDisplayLimit);
  if (!answered || !calls_->opened) return false;
  ever_opened_ = true;
  window_open_ = true;
  return true;
}

// The window's thread reads the caller's frame itself, with no copy of it: the program's thread
// waits meanwhile and draws nothing. Only an open window is drawn on, so a Present that misses its
// deadline ends the program, and the frame (the program's screen, in static storage) stays as it
// was while the late call may still read it.
void DeferredWindowAdapter::Present(const Framebuffer& frame, const Palette& palette) {
  if (calls_->window == nullptr || !usable_ || !window_open_) return;
  calls_->frame = &frame;
  calls_->palette = palette;
  Call([calls = calls_] { calls->window->Present(*calls->frame, calls->palette); }, kDisplayLimit);
}

void DeferredWindowAdapter::Close() {
  window_open_ = false;
  if (calls_->window == nullptr || !usable_) return;
  Call(
      [calls = calls_] {
        calls->window->Close();
        calls->keys = nullptr;
      },
      kDisplayLimit);
}

void DeferredWindowAdapter::TakeKeys(std::deque<Key>& keys) {
  if (calls_->keys == nullptr || !usable_) return;
  Call([calls = calls_] { calls->keys->TakeKeys(calls->keys_taken); }, kDisplayLimit);
  keys.insert(keys.end(), calls_->keys_taken.begin(), calls_->keys_taken.end());
  calls_->keys_taken.clear();
}

bool DeferredWindowAdapter::Load() {
  if (load_failed_) return false;
  load_failed_ = true;
  // A name without a slash would be looked up along the library search path, and a relative one
  // in the current directory: only an absolute path is taken, and only a regular file under it,
  // opened without waiting. The loader then reads that very file, through the descriptor.
  if (module_path_.empty() || module_path_.front() != '/') return false;
  int descriptor = -1;
  if (OpenRegularFile(module_path_, kLargestModule, descriptor) != FileLook::kRegular) return false;
  std::string load_path = "/proc/self/fd/" + std::to_string(descriptor);
  if (::access(load_path.c_str(), R_OK) != 0) load_path = module_path_;
  if (system_ == WindowSystem::kX11) KeepTheAuthorityFileSane();

  const WindowSystem system = system_;
  const bool loaded = Call(
      [calls = calls_, load_path, system] {
        // The module is linked to bind all of its own symbols as it loads (-z now), so that a
        // missing one fails the load here and not a call later; the libraries beneath it bind
        // lazily, as they do for a program linked with them.
        void* module = dlopen(load_path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (module == nullptr) return;
        const auto create =
            reinterpret_cast<GratingCreateWindowAdapter>(dlsym(module, kWindowModuleEntryPoint));
        if (create != nullptr) calls->window.reset(create(system, OnLostDisplay));
        if (calls->window == nullptr) dlclose(module);  // nothing of it was started
      },
      kLoadLimit);
  ::close(descriptor);
  if (!loaded || calls_->window == nullptr) return false;
  load_failed_ = false;
  return true;
}

}  // namespace

std::unique_ptr<GraphicsAdapter> MakeDeferredWindowAdapter(WindowSystem system,
                                                           std::string module_path) {
  return std::make_unique<DeferredWindowAdapter>(system, std::move(module_path));
}

std::string WindowModuleBesideProgram() {
  std::string program(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", program.data(), program.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < program.size()) {
      program.resize(static_cast<std::size_t>(length));
      break;
    }
    program.resize(program.size() * 2);
  }
  if (program.empty() || program.front() != '/') return {};
  return program.substr(0, program.rfind('/') + 1) + kWindowModuleFileName;
}

}  // namespace grating
