#include "platform/window/deferred_window_adapter.h"

#include <dlfcn.h>

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "optics/float_environment.h"
#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/program_end.h"
#include "platform/window/window_module.h"

#if defined(__SANITIZE_ADDRESS__)
// In builds with AddressSanitizer: SDL's session-bus connection (libdbus) keeps a buffer to the
// end of the program, which is the library's and not a leak of ours. The leak checker reads this
// from the program itself, not from a module loaded later.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace grating {
namespace {

// The program's way out after the window module has lost the display connection.
void EndForLostDisplay() {
  CurrentConsole().Write(
      "Связь с дисплеем потеряна, окно с картинкой закрыто. Программа завершена."_cp866);
  CurrentConsole().Write("\r\n");
  EndProgram(kLostDisplayExitCode);
}

class DeferredWindowAdapter final : public GraphicsAdapter {
 public:
  DeferredWindowAdapter(WindowSystem system, std::string module_path)
      : system_(system), module_path_(std::move(module_path)) {}

  bool Open(std::string_view title_utf8) override {
    if (window_ == nullptr && !Load()) return false;
    return window_->Open(title_utf8);
  }
  void Present(const Framebuffer& frame, const Palette& palette) override {
    if (window_ != nullptr) window_->Present(frame, palette);
  }
  void Close() override {
    if (window_ != nullptr) window_->Close();
  }
  KeySource* Keys() override { return window_ != nullptr ? window_->Keys() : nullptr; }

 private:
  bool Load();

  WindowSystem system_;
  std::string module_path_;
  bool load_failed_ = false;
  // Destroyed before the program's end has unloaded anything; the module itself is never
  // unloaded, as SDL and the window system's libraries may hold on to it up to the end.
  std::unique_ptr<GraphicsAdapter> window_;
};

bool DeferredWindowAdapter::Load() {
  if (load_failed_) return false;
  load_failed_ = true;
  // A name without a slash would be looked up along the library search path, and a relative one
  // in the current directory: only an absolute path is taken.
  if (module_path_.empty() || module_path_.front() != '/') return false;
  // The libraries' constructors run while the module loads, in the default environment.
  ForeignFloatingPointEnvironment foreign;
  // The module is linked to bind all of its own symbols as it loads (-z now), so that a missing
  // one fails the load here and not a call later; the libraries beneath it bind lazily, as they
  // do for a program linked with them.
  void* module = dlopen(module_path_.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (module == nullptr) return false;
  const auto create =
      reinterpret_cast<GratingCreateWindowAdapter>(dlsym(module, kWindowModuleEntryPoint));
  if (create != nullptr) window_.reset(create(system_, EndForLostDisplay));
  if (window_ == nullptr) {
    dlclose(module);  // nothing of it was started
    return false;
  }
  load_failed_ = false;
  return true;
}

}  // namespace

std::unique_ptr<GraphicsAdapter> MakeDeferredWindowAdapter(WindowSystem system,
                                                           std::string module_path) {
  return std::make_unique<DeferredWindowAdapter>(system, std::move(module_path));
}

std::string WindowModuleBesideProgram() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !program.is_absolute()) return {};
  return (program.parent_path() / kWindowModuleFileName).string();
}

}  // namespace grating
