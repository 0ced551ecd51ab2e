#include <dlfcn.h>
#include <fenv.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "optics/extended.h"
#include "platform/graphics/framebuffer.h"
#include "platform/console/key.h"
#include "platform/window/deferred_window_adapter.h"
#include "platform_test_support.h"

namespace grating {
namespace {

namespace fs = std::filesystem;

// Each test loads its own copies of the stand-in modules, from a folder of its own: the loader
// knows a module by its file, so a copy is a module of its own, loaded afresh.
class DeferredWindowAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(GRATING_FAKE_WINDOW_MODULE, folder_.path() / "fake.so");
    fs::copy_file(GRATING_FAKE_WINDOW_MODULE_WITHOUT_ENTRY, folder_.path() / "without-entry.so");
    fs::copy_file(GRATING_FAKE_WINDOW_MODULE_NEEDING_MORE, folder_.path() / "needing-more.so");
    std::ofstream(folder_.path() / "garbage.so") << "not a shared object\n";
  }
  void TearDown() override { fesetenv(FE_DFL_ENV); }

  std::string PathOf(const char* name) const { return (folder_.path() / name).string(); }

  // A function of the loaded module `name`, or nullptr while it is not loaded.
  template <typename Function>
  Function ModuleFunction(const char* name, const char* function) const {
    void* handle = dlopen(PathOf(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    auto found = reinterpret_cast<Function>(dlsym(handle, function));
    dlclose(handle);  // only the count that RTLD_NOLOAD took
    return found;
  }
  bool Loaded(const char* name) const {
    return ModuleFunction<const char* (*)()>(name, "fake_window_module_log") != nullptr;
  }
  std::string Log() const {
    const auto log = ModuleFunction<const char* (*)()>("fake.so", "fake_window_module_log");
    return log != nullptr ? log() : "(not loaded)";
  }

  const test::TemporaryFolder folder_{"grating-window-module"};
};

TEST_F(DeferredWindowAdapterTest, LoadsTheModuleAtTheFirstOpenAndHandsEveryCallOn) {
  auto adapter = MakeDeferredWindowAdapter(WindowSystem::kWayland, PathOf("fake.so"));
  Framebuffer frame;
  frame.SetAt(1, 2, 7);
  Palette palette{};
  palette[3] = {9, 0, 0};

  // Before the first picture nothing is loaded, and nothing reaches a window.
  adapter->Present(frame, palette);
  adapter->Close();
  EXPECT_EQ(adapter->Keys(), nullptr);
  EXPECT_FALSE(Loaded("fake.so"));

  // The module's libraries change the hardware's rounding as they load; the exercise's arithmetic
  // is its own and still rounds to nearest.
  ASSERT_TRUE(adapter->Open("overview"));
  const auto changed =
      ModuleFunction<bool (*)()>("fake.so", "fake_window_module_changed_environment");
  ASSERT_NE(changed, nullptr);
  EXPECT_TRUE(changed());
  ExtendedFlags flags;
  EXPECT_EQ(Divide(kExtendedOne, ExtendedFromInteger(3), flags),
            ExtendedFromBits(0x3FFD, 0xAAAAAAAAAAAAAAAB));

  adapter->Present(frame, palette);
  KeySource* keys = adapter->Keys();
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->WaitDescriptor(), 42);
  std::deque<Key> taken;
  keys->TakeKeys(taken);
  EXPECT_EQ(std::vector<Key>(taken.begin(), taken.end()), std::vector<Key>{CharacterKey('k')});
  adapter->Close();
  // Only an open window is drawn on: not after it closed, nor after an Open that failed.
  adapter->Present(frame, palette);
  // The window adapter's own refusal is handed back, and the next picture opens on the same one.
  EXPECT_FALSE(adapter->Open("refused"));
  adapter->Present(frame, palette);
  EXPECT_TRUE(adapter->Open("filter"));
  adapter.reset();
  EXPECT_EQ(Log(),
            "create wayland;open overview;present 7 9;keys;close;open refused;open filter;end;");
  EXPECT_TRUE(Loaded("fake.so")) << "the module stays loaded to the end of the program";
}

// Getting ready loads the module, only once, and starts no window; a module that cannot be
// loaded leaves the first picture failing as before.
TEST_F(DeferredWindowAdapterTest, GettingReadyLoadsTheModuleAndOpensNothing) {
  auto adapter = MakeDeferredWindowAdapter(WindowSystem::kX11, PathOf("fake.so"));
  adapter->GetReady();
  EXPECT_TRUE(Loaded("fake.so"));
  EXPECT_EQ(Log(), "create x11;") << "made, not opened";
  adapter->GetReady();
  ASSERT_TRUE(adapter->Open("overview"));
  adapter.reset();
  EXPECT_EQ(Log(), "create x11;open overview;end;");

  auto missing = MakeDeferredWindowAdapter(WindowSystem::kX11, PathOf("missing.so"));
  missing->GetReady();
  EXPECT_FALSE(missing->Open("overview"));
}

TEST_F(DeferredWindowAdapterTest, AModuleThatCannotBeLoadedIsNoAdapter) {
  struct Case {
    const char* name;
    std::string path;
  };
  // The relative paths name the working copy of the stand-in (from the test's folder), which
  // would load and open.
  const Case kCases[] = {
      {"no path", ""},
      {"a bare name, looked up along the search path", "fake.so"},
      {"a path relative to the current directory", "./fake.so"},
      {"no such file", PathOf("missing.so")},
      {"not a shared object", PathOf("garbage.so")},
      {"no entry point", PathOf("without-entry.so")},
      {"a module that needs a function the program lacks", PathOf("needing-more.so")},
  };
  const fs::path previous = fs::current_path();
  fs::current_path(folder_.path());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto adapter = MakeDeferredWindowAdapter(WindowSystem::kX11, c.path);
    EXPECT_FALSE(adapter->Open("overview"));
    EXPECT_FALSE(adapter->Open("overview")) << "a second picture tries no other way";
    EXPECT_EQ(adapter->Keys(), nullptr);
    adapter->Present(Framebuffer{}, Palette{});
    adapter->Close();
    EXPECT_FALSE(Loaded("fake.so"));
  }
  fs::current_path(previous);
  EXPECT_FALSE(Loaded("without-entry.so")) << "a module without the entry point is given back";
}

}  // namespace
}  // namespace grating
