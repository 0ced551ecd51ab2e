#include "platform/window/deferred_window_adapter.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/console/console.h"
#include "platform/text/cp866.h"
#include "platform/console/foreign_call.h"
#include "platform/posix/program_end.h"
#include "platform/posix/regular_file.h"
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

// What the module calls after a lost display. Inside a call into the module it leaves the call,
// whose caller then ends the program.
void OnLostDisplay() {
  if (ForeignCall::Running()) ForeignCall::GiveUpFromInside();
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

class DeferredWindowAdapter final : public GraphicsAdapter, public KeySource {
 public:
  DeferredWindowAdapter(WindowSystem system, std::string module_path)
      : system_(system), module_path_(std::move(module_path)) {}
  ~DeferredWindowAdapter() override {
    if (window_ != nullptr && calls_.Usable()) {
      calls_.Run([this] { window_.reset(); }, kDisplayLimit);
    }
    // One that was left behind keeps what it has: its code may be half way through it.
    if (!calls_.Usable()) static_cast<void>(window_.release());
  }

  bool Open(std::string_view title_utf8) override;
  void Present(const Framebuffer& frame, const Palette& palette) override;
  void Close() override;
  KeySource* Keys() override { return calls_.Usable() && keys_ != nullptr ? this : nullptr; }

  int WaitDescriptor() override {
    return calls_.Usable() && keys_ != nullptr ? keys_->WaitDescriptor() : -1;
  }
  void TakeKeys(std::deque<Key>& keys) override;
  // The module is loaded ahead (at the first wait, within its limit), SDL2 with it; nothing of
  // the window starts before Open.
  void GetReady() override {
    if (window_ == nullptr) Load();
  }

 private:
  bool Load();
  // Runs a call into the module; false when it did not end in time, after which the window is
  // never used again: a display that has not answered before its first window counts as none,
  // one that stops answering later as lost.
  bool Call(const std::function<void()>& call, milliseconds limit);

  WindowSystem system_;
  std::string module_path_;
  bool load_failed_ = false;
  bool ever_opened_ = false;
  bool window_open_ = false;
  std::unique_ptr<GraphicsAdapter> window_;
  KeySource* keys_ = nullptr;
  ForeignCall calls_;
};

bool DeferredWindowAdapter::Call(const std::function<void()>& call, milliseconds limit) {
  switch (calls_.Run(call, limit)) {
    case ForeignCall::Outcome::kDone: return true;
    case ForeignCall::Outcome::kLate: break;
    case ForeignCall::Outcome::kGaveUp: EndForLostDisplay();
  }
  if (ever_opened_) EndForLostDisplay();
  return false;
}

bool DeferredWindowAdapter::Open(std::string_view title_utf8) {
  if (window_ == nullptr && !Load()) return false;
  window_open_ = false;
  bool opened = false;
  const bool answered = Call(
      [&] {
        opened = window_->Open(title_utf8);
        keys_ = opened ? window_->Keys() : nullptr;
      },
      kDisplayLimit);
  if (!answered || !opened) return false;
  ever_opened_ = true;
  window_open_ = true;
  return true;
}

// Only an open window is drawn on, so a Present that misses its deadline ends the program.
void DeferredWindowAdapter::Present(const Framebuffer& frame, const Palette& palette) {
  if (window_ == nullptr || !calls_.Usable() || !window_open_) return;
  Call([&] { window_->Present(frame, palette); }, kDisplayLimit);
}

void DeferredWindowAdapter::Close() {
  window_open_ = false;
  if (window_ == nullptr || !calls_.Usable()) return;
  Call(
      [this] {
        window_->Close();
        keys_ = nullptr;
      },
      kDisplayLimit);
}

void DeferredWindowAdapter::TakeKeys(std::deque<Key>& keys) {
  if (keys_ == nullptr || !calls_.Usable()) return;
  // Taken into a queue of their own: a call left half way leaves the console's queue whole.
  std::deque<Key> taken;
  if (Call([&] { keys_->TakeKeys(taken); }, kDisplayLimit)) {
    keys.insert(keys.end(), taken.begin(), taken.end());
  }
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

  const bool loaded = Call(
      [&] {
        // The module is linked to bind all of its own symbols as it loads (-z now), so that a
        // missing one fails the load here and not a call later; the libraries beneath it bind
        // lazily, as they do for a program linked with them.
        void* module = dlopen(load_path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (module == nullptr) return;
        const auto create =
            reinterpret_cast<GratingCreateWindowAdapter>(dlsym(module, kWindowModuleEntryPoint));
        if (create != nullptr) window_.reset(create(system_, OnLostDisplay));
        if (window_ == nullptr) dlclose(module);  // nothing of it was started
      },
      kLoadLimit);
  ::close(descriptor);
  if (!loaded || window_ == nullptr) return false;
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
