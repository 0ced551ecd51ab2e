// A stand-in for the window module, for the loader's tests: its adapter notes every call in a
// log that the test reads through fake_window_module_log(). Loading it also changes the
// floating-point environment, as a library built for fast arithmetic does. Built with
// FAKE_WINDOW_MODULE_WITHOUT_ENTRY it lacks the entry point; with FAKE_WINDOW_MODULE_NEEDING_MORE
// its adapter calls a function that the program does not have.

#include <fenv.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <deque>
#include <string>
#include <string_view>

#include "platform/window/window_module.h"

#if defined(FAKE_WINDOW_MODULE_NEEDING_MORE)
namespace grating {
bool FunctionThatNoProgramHas();
}  // namespace grating
#endif

namespace {

std::string log_text;

// Loading changes the hardware's rounding and its denormals, which the program must not notice.
const bool environment_changed = [] {
  fesetround(FE_TOWARDZERO);
#if defined(__SSE__)
  _mm_setcsr(_mm_getcsr() | 0x8040);  // flush to zero, denormals are zero
#endif
  return true;
}();

class FakeKeys final : public grating::KeySource {
 public:
  int WaitDescriptor() override { return 42; }
  void TakeKeys(std::deque<grating::Key>& keys) override {
    log_text += "keys;";
    keys.push_back(grating::CharacterKey('k'));
  }
};

class FakeWindow final : public grating::GraphicsAdapter {
 public:
  ~FakeWindow() override { log_text += "end;"; }
  bool Open(std::string_view title_utf8) override {
    log_text += "open " + std::string(title_utf8) + ";";
#if defined(FAKE_WINDOW_MODULE_NEEDING_MORE)
    if (!grating::FunctionThatNoProgramHas()) return false;
#endif
    return title_utf8 != "refused";
  }
  void Present(const grating::Framebuffer& frame, const grating::Palette& palette) override {
    log_text += "present " + std::to_string(frame.At(1, 2)) + " " +
                std::to_string(palette[3].red) + ";";
  }
  void Close() override { log_text += "close;"; }
  grating::KeySource* Keys() override { return &keys_; }

 private:
  FakeKeys keys_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* fake_window_module_log() {
  return log_text.c_str();
}

extern "C" __attribute__((visibility("default"))) bool fake_window_module_changed_environment() {
  return environment_changed;
}

#if !defined(FAKE_WINDOW_MODULE_WITHOUT_ENTRY)
grating::GraphicsAdapter* grating_create_window_adapter(grating::WindowSystem system,
                                                        grating::LostDisplayHandler) {
  log_text += system == grating::WindowSystem::kWayland ? "create wayland;" : "create x11;";
  return new FakeWindow;
}
#endif
