// SPDX-License-Identifier: MIT
// The window program beside the running program: with a display it is started once the first
// prompt is on the screen, while the student reads it (without one, never), and loads SDL2 then;
// the program itself never loads SDL2; and the window program started is the one beside the
// program, whatever lies in the folder the student works in.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/key.h"
#include "platform/graphics/framebuffer.h"
#include "platform/window/window_protocol.h"
#include "support/expected_texts.h"
#include "support/process_probe.h"
#include "support/pty_session.h"
#include "support/window_x11.h"

namespace grating::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kFocalLengthPrompt = expected::kFocalLengthPrompt.data();
constexpr const char* kFilterMenu = expected::kFilterMenu.data();

bool MapsFileNamed(const std::vector<std::string>& files, const std::string& part) {
  for (const std::string& file : files) {
    if (fs::path(file).filename().string().find(part) != std::string::npos) return true;
  }
  return false;
}

// The student's folder: the driver file, as a picture needs it, and a copy of the window program
// planted beside it.
class StudentFolder {
 public:
  StudentFolder() {
    std::string pattern = (fs::temp_directory_path() / "grating-student-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    fs::copy_file(fs::path(GRATING_BUILD_FOLDER) / "EGAVGA.BGI", path_ / "EGAVGA.BGI");
    fs::copy_file(GRATING_WINDOW_PROGRAM, planted_program());
    fs::create_symlink(GRATING_PROGRAM, path_ / "grating");
  }
  ~StudentFolder() {
    std::error_code error;
    if (!path_.empty()) fs::remove_all(path_, error);
  }
  StudentFolder(const StudentFolder&) = delete;
  StudentFolder& operator=(const StudentFolder&) = delete;

  const fs::path& path() const { return path_; }
  fs::path planted_program() const { return path_ / "grating-window"; }

 private:
  fs::path path_;
};

TEST(WindowProgram, StartedAtTheFirstPromptFromBesideTheProgramAndShowsThePicture) {
  struct Case {
    const char* name;
    bool through_link;  // started as ./grating, a link in the student's folder
  };
  constexpr Case kCases[] = {
      {"the program started by its path in the build folder", false},
      {"the program started through a link in the student's folder", true},
  };
  auto server = XvfbServer::Start(milliseconds(20'000));
  ASSERT_TRUE(server.has_value()) << "Xvfb did not start";
  XClient x(server->display());
  ASSERT_TRUE(x.connected());

  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    StudentFolder folder;
    ASSERT_FALSE(folder.path().empty());
    PtyOptions options;
    options.command = {c.through_link ? "./grating" : GRATING_PROGRAM};
    options.working_directory = folder.path().string();
    options.environment.emplace_back("DISPLAY", server->display());
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kFocalLengthPrompt, 20s)) << session.screen().Text();

    // While the prompt waits, the window program comes, and SDL2 with it, in it alone.
    const auto window_program = FindChildRunning(session.pid(), GRATING_WINDOW_PROGRAM, 20s);
    ASSERT_TRUE(window_program) << "no window program while the prompt waits";
    EXPECT_FALSE(FindChildRunning(session.pid(), folder.planted_program().string(), 0ms))
        << "the window program in the student's folder is started";
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!MapsFileNamed(MappedFiles(*window_program), "libSDL2") &&
           std::chrono::steady_clock::now() < deadline) {
      session.ReadFor(10ms);
    }
    EXPECT_TRUE(MapsFileNamed(MappedFiles(*window_program), "libSDL2"));
    EXPECT_TRUE(MapsFileNamed(MappedFiles(*window_program), "libX11"))
        << "the window system's libraries are not loaded ahead";

    session.Type("0.3\r");
    const auto window = x.WaitForWindow(20s);
    ASSERT_TRUE(window) << "no picture window\n" << session.screen().Text();
    EXPECT_EQ(x.WindowProcess(*window), *window_program);
    EXPECT_FALSE(MapsFileNamed(MappedFiles(session.pid()), "libSDL2"))
        << "the program loads SDL2 itself";

    // Keys reach the program through the window program; at the end it goes with the program.
    x.PressKeys(*window, {"Return"});
    EXPECT_TRUE(x.WaitUntilGone(*window, 10s));
    ASSERT_TRUE(session.WaitForText(kFilterMenu)) << session.screen().Text();
    session.Type("\x03");
    EXPECT_EQ(session.WaitForExit(milliseconds(20'000)), 255);
    const auto gone_by = std::chrono::steady_clock::now() + 10s;
    while (::kill(*window_program, 0) == 0 && std::chrono::steady_clock::now() < gone_by) {
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_NE(::kill(*window_program, 0), 0) << "the window program outlives the program";
  }
}

// Without a display nothing of the window is ever loaded: not while the prompt waits, nor after.
TEST(WindowProgram, NothingOfSdlWithoutADisplay) {
  PtyOptions options;
  options.command = {GRATING_PROGRAM};
  options.working_directory = GRATING_BUILD_FOLDER;
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kFocalLengthPrompt, 20s)) << session.screen().Text();
  session.ReadFor(300ms);  // time enough for a load after the prompt, were there one
  const auto at_prompt = MappedFiles(session.pid());
  ASSERT_TRUE(MapsFileNamed(at_prompt, "libc")) << "the mapped files were not read";
  EXPECT_FALSE(MapsFileNamed(at_prompt, "libSDL2"));
  EXPECT_FALSE(FindChildRunning(session.pid(), GRATING_WINDOW_PROGRAM, 0ms));
}

namespace protocol = grating::window_protocol;

// The window program started as the program starts it, with the test holding the other end of
// its socket and the frame's memory.
class WindowProgramPeer {
 public:
  explicit WindowProgramPeer(const std::string& display) {
    int pair[2];
    // Nothing of the test's but what it is given reaches the window program.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return;
    const int frames = ::memfd_create("test-frames", MFD_CLOEXEC);
    if (frames < 0 || ::ftruncate(frames, protocol::kFramesSize) != 0) return;
    void* const mapped =
        ::mmap(nullptr, protocol::kFramesSize, PROT_READ | PROT_WRITE, MAP_SHARED, frames, 0);
    if (mapped == MAP_FAILED) return;
    frame_ = static_cast<Framebuffer*>(mapped);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], protocol::kSocketDescriptor);
    posix_spawn_file_actions_adddup2(&actions, frames, protocol::kFramesDescriptor);
    const std::string display_setting = "DISPLAY=" + display;
    char argument0[] = "grating-window";
    char x11[] = "x11";
    char* arguments[] = {argument0, x11, nullptr};
    char* environment[] = {const_cast<char*>(display_setting.c_str()), nullptr};
    if (posix_spawn(&pid_, GRATING_WINDOW_PROGRAM, &actions, nullptr, arguments, environment) !=
        0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    ::close(frames);
    socket_ = pair[0];
  }
  ~WindowProgramPeer() {
    if (socket_ >= 0) ::close(socket_);  // the window program ends with its socket
    if (pid_ > 0) {
      const auto deadline = std::chrono::steady_clock::now() + 20s;
      while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          ADD_FAILURE() << "the window program outlives its socket";
          ::kill(pid_, SIGKILL);
          ::waitpid(pid_, nullptr, 0);
          break;
        }
        std::this_thread::sleep_for(10ms);
      }
    }
    if (frame_ != nullptr) ::munmap(frame_, protocol::kFramesSize);
  }
  WindowProgramPeer(const WindowProgramPeer&) = delete;
  WindowProgramPeer& operator=(const WindowProgramPeer&) = delete;

  bool started() const { return pid_ > 0 && frame_ != nullptr; }
  Framebuffer& frame() { return *frame_; }

  void Tell(protocol::Kind kind, std::string_view title = {}) {
    protocol::Message message{};
    message.kind = kind;
    message.count = static_cast<std::uint16_t>(title.size());
    std::memcpy(message.text, title.data(), title.size());
    const Rgb brown{0xAA, 0x55, 0x00};
    for (int colour = 0; colour < kColourCount; ++colour) {
      const Rgb rgb = colour == kBrown ? brown : colour == kWhite ? Rgb{0xFF, 0xFF, 0xFF} : Rgb{};
      message.palette[colour][0] = rgb.red;
      message.palette[colour][1] = rgb.green;
      message.palette[colour][2] = rgb.blue;
    }
    ASSERT_GT(::send(socket_, &message, protocol::MessageSize(message), 0), 0);
  }
  // The next message of the window program, if one comes within `limit`.
  std::optional<protocol::Message> Heard(milliseconds limit) {
    pollfd readable{socket_, POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(limit.count())) != 1) return std::nullopt;
    protocol::Message message{};
    if (::recv(socket_, &message, sizeof message, 0) <= 0) return std::nullopt;
    return message;
  }

  static constexpr int kBrown = 6;
  static constexpr int kWhite = 15;

 private:
  pid_t pid_ = -1;
  int socket_ = -1;
  Framebuffer* frame_ = nullptr;
};

// The frame: brown, white only where `white` says.
void DrawFrame(Framebuffer& frame, bool white, std::uint64_t changes) {
  const int colour = white ? WindowProgramPeer::kWhite : WindowProgramPeer::kBrown;
  frame.pairs.fill(static_cast<std::uint8_t>(colour | colour << 4));
  frame.changes = changes;
}

bool AnyPixelOf(const XClient::Image& image, std::uint32_t colour) {
  return std::find(image.pixels.begin(), image.pixels.end(), colour) != image.pixels.end();
}

// The frame's memory is the window program's to read only while it shows it: a window that has
// lost its picture asks for the frame again rather than reading it. Typed Cyrillic comes as the
// character of code page 866.
TEST(WindowProgram, ReadsTheFrameOnlyWhileShowingItAsksForALostPictureAndTakesCyrillic) {
  auto server = XvfbServer::Start(milliseconds(20'000));
  ASSERT_TRUE(server.has_value()) << "Xvfb did not start";
  XClient x(server->display());
  ASSERT_TRUE(x.connected());
  WindowProgramPeer peer(server->display());
  ASSERT_TRUE(peer.started());

  peer.Tell(protocol::Kind::kOpen, "Проба");
  const auto opened = peer.Heard(20s);
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->kind, protocol::Kind::kOpened);
  ASSERT_EQ(opened->slot, 1);
  const auto window = x.WaitForWindowTitled("Проба", 20s);
  ASSERT_TRUE(window);

  DrawFrame(peer.frame(), false, 1);
  peer.Tell(protocol::Kind::kPresent);
  const auto shown = peer.Heard(20s);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->kind, protocol::Kind::kShown);

  // What lies in the memory now is not the window's: it must never show it.
  DrawFrame(peer.frame(), true, 1);
  x.Resize(*window, 800, 600);
  std::optional<protocol::Message> asked;
  while ((asked = peer.Heard(20s)) && asked->kind == protocol::Kind::kKeys) {
  }
  ASSERT_TRUE(asked) << "no request for the frame after the window lost its picture";
  EXPECT_EQ(asked->kind, protocol::Kind::kFrameWanted);
  const auto meanwhile = x.Screenshot(*window);
  ASSERT_TRUE(meanwhile);
  EXPECT_FALSE(AnyPixelOf(*meanwhile, 0xFFFFFF)) << "the window read the frame's memory";

  DrawFrame(peer.frame(), false, 1);
  peer.Tell(protocol::Kind::kPresent);
  const auto shown_again = peer.Heard(20s);
  ASSERT_TRUE(shown_again);
  EXPECT_EQ(shown_again->kind, protocol::Kind::kShown);
  const auto resized = x.Screenshot(*window);
  ASSERT_TRUE(resized);
  ASSERT_EQ(resized->width, 800);
  EXPECT_EQ(resized->At(400, 300), 0xAA5500u);
  EXPECT_EQ(resized->At(10, 10), 0u) << "the picture is not centred on black";

  x.PressKeys(*window, {"Cyrillic_zhe"});
  std::optional<protocol::Message> keys;
  while ((keys = peer.Heard(20s)) && keys->kind != protocol::Kind::kKeys) {
  }
  ASSERT_TRUE(keys) << "no key from the window";
  ASSERT_EQ(keys->count, 1);
  EXPECT_EQ(keys->keys[0].kind, static_cast<std::uint8_t>(Key::Kind::kCharacter));
  EXPECT_EQ(keys->keys[0].code, 0xA6) << "not ж in code page 866";
}

}  // namespace
}  // namespace grating::e2e
