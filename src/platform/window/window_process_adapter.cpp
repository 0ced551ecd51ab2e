// SPDX-License-Identifier: MIT
#include "platform/window/window_process_adapter.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/adapter_texts/adapter_texts.h"
#include "platform/console/console.h"
#include "platform/posix/regular_file.h"
#include "platform/program_end/program_end.h"
#include "platform/window/display_answer.h"
#include "platform/window/window_protocol.h"

extern char** environ;

namespace grating {
namespace {

namespace protocol = window_protocol;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A window program or an authority file larger than these is not taken.
constexpr std::size_t kLargestProgram = 256u << 20;
constexpr std::size_t kLargestAuthorityFile = 1u << 20;

// How long a window program whose socket has closed may take to be gone: it is ending then.
constexpr milliseconds kEndPatience{1'000};

[[noreturn]] void EndForLostDisplay() {
  CurrentConsole().Write(adapter_texts::kDisplayLost);
  CurrentConsole().Write("\r\n");
  EndProgram(kLostDisplayExitCode, ProgramEndCause::kDisplayLost);
}

[[noreturn]] void EndForWindowFault() {
  CurrentConsole().Write(adapter_texts::kWindowFailed);
  CurrentConsole().Write("\r\n");
  EndProgram(1);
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
  const FileOutcome outcome = OpenRegularFile(path, kLargestAuthorityFile, descriptor);
  if (descriptor >= 0) ::close(descriptor);
  if (outcome == FileOutcome::kRefused) ::setenv("XAUTHORITY", "/dev/null", 1);
}

// What came from the window program when the program looked.
enum class Heard : std::uint8_t { kMessage, kNothing, kEnded };

class WindowProcessAdapter final : public GraphicsAdapter, public KeySource {
 public:
  explicit WindowProcessAdapter(WindowProcessLink link) : link_(std::move(link)) {}
  ~WindowProcessAdapter() override { Stop(); }
  WindowProcessAdapter(const WindowProcessAdapter&) = delete;
  WindowProcessAdapter& operator=(const WindowProcessAdapter&) = delete;

  void GetReady() override { Start(); }
  bool Open(std::string_view title_utf8) override;
  void Present(const Framebuffer& frame, const Palette& palette) override;
  void Close() override;
  KeySource* Keys() override { return open_ ? this : nullptr; }

  int WaitDescriptor() override { return open_ ? wait_descriptor_ : -1; }
  void TakeKeys(std::deque<Key>& keys) override;

 private:
  bool Start();
  // Ends the window program and never starts another.
  void Stop();
  bool Send(const protocol::Message& message);
  // Reads one message without waiting. Keys are kept for TakeKeys; a lost display ends the
  // program, also while the first window opens.
  Heard Hear(protocol::Message& message);
  // Waits for a message of `kind` within `limit`, reading the keyboard meanwhile; false when
  // none came in time or the window program has ended.
  bool AwaitAnswer(protocol::Kind kind, milliseconds limit, protocol::Message& answer);
  // After a window has been open: the program ends, as a lost display or a fault of the window
  // program.
  [[noreturn]] void EndForSilence();
  // How the window program stands; one that has closed its socket is waited for a moment, as
  // it is ending. Once it has ended, it is never looked at or stopped again.
  WindowProgramState Look();
  void Wake();

  WindowProcessLink link_;
  bool started_ = false;
  bool failed_ = false;
  bool ever_opened_ = false;
  bool open_ = false;
  bool ended_ = false;  // the socket has closed: the window program has ended
  pid_t pid_ = 0;
  int socket_ = -1;
  int wait_descriptor_ = -1;  // epoll over the socket and the wake-up
  int wake_descriptor_ = -1;  // raised while keys wait in pending_keys_
  Framebuffer* frames_ = nullptr;
  int frames_descriptor_ = -1;  // the frames' memory file, whose pages are given back once shown
  bool frame_wanted_ = false;  // the window has lost it and asks for it again
  // Set while Present waits for the frame's answer (the console may take keys meanwhile), and
  // until that answer is heard: a request heard then was made before the frame was drawn.
  bool presenting_ = false;
  bool awaiting_shown_ = false;
  // The caller's frame that the window shows (copied from it into the slot), none before the
  // window's first frame.
  const Framebuffer* shown_source_ = nullptr;
  std::uint64_t shown_changes_ = 0;
  Palette shown_palette_{};
  std::deque<Key> pending_keys_;
  std::optional<protocol::Message> answer_;  // the last answer heard, until it is taken
};

bool WindowProcessAdapter::Start() {
  if (started_) return true;
  if (failed_) return false;
  failed_ = true;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  const int frames = ::memfd_create("grating-frames", MFD_CLOEXEC);
  void* mapped = MAP_FAILED;
  if (frames >= 0 && ::ftruncate(frames, static_cast<off_t>(protocol::kFramesSize)) == 0) {
    mapped = ::mmap(nullptr, protocol::kFramesSize, PROT_READ | PROT_WRITE, MAP_SHARED, frames, 0);
  }
  std::optional<pid_t> pid;
  if (mapped != MAP_FAILED) pid = link_.start(pair[1], frames);
  ::close(pair[1]);
  frames_descriptor_ = frames;
  socket_ = pair[0];
  if (mapped != MAP_FAILED) frames_ = static_cast<Framebuffer*>(mapped);
  if (!pid) {
    Stop();
    return false;
  }
  pid_ = *pid;
  wait_descriptor_ = ::epoll_create1(EPOLL_CLOEXEC);
  wake_descriptor_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  bool watched = wait_descriptor_ >= 0 && wake_descriptor_ >= 0;
  for (const int descriptor : {socket_, wake_descriptor_}) {
    epoll_event readable{};
    readable.events = EPOLLIN;
    readable.data.fd = descriptor;
    watched = watched && ::epoll_ctl(wait_descriptor_, EPOLL_CTL_ADD, descriptor, &readable) == 0;
  }
  if (!watched) {
    Stop();
    return false;
  }
  started_ = true;
  failed_ = false;
  return true;
}

void WindowProcessAdapter::Stop() {
  started_ = false;
  failed_ = true;
  open_ = false;
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
  }
  for (int* descriptor : {&socket_, &wait_descriptor_, &wake_descriptor_, &frames_descriptor_}) {
    if (*descriptor >= 0) ::close(std::exchange(*descriptor, -1));
  }
  if (frames_ != nullptr) ::munmap(std::exchange(frames_, nullptr), protocol::kFramesSize);
}

// Never waits: a window program that has not taken what it was told before counts as silent.
bool WindowProcessAdapter::Send(const protocol::Message& message) {
  for (;;) {
    if (::send(socket_, &message, protocol::MessageSize(message), MSG_NOSIGNAL | MSG_DONTWAIT) >=
        0) {
      return true;
    }
    if (errno == EINTR) continue;
    if (errno == EPIPE || errno == ECONNRESET) ended_ = true;
    return false;
  }
}

Heard WindowProcessAdapter::Hear(protocol::Message& message) {
  if (socket_ < 0) return Heard::kEnded;
  ssize_t got = -1;
  for (;;) {
    got = ::recv(socket_, &message, sizeof message, MSG_DONTWAIT);
    if (got >= 0 || errno != ECONNRESET) break;
    // A window program that ends before it has read all it was told resets the connection, and
    // the reset is reported before the messages it sent last (its kLost among them): those are
    // read after it.
    ended_ = true;
  }
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return Heard::kNothing;
  if (got <= 0) {
    ended_ = true;
    return Heard::kEnded;
  }
  switch (message.kind) {
    case protocol::Kind::kKeys:
      if (open_) {
        const std::size_t count = std::min<std::size_t>(message.count, protocol::kMostKeys);
        for (std::size_t i = 0; i < count; ++i) {
          const protocol::KeyBytes bytes = message.keys[i];
          if (bytes.kind > static_cast<std::uint8_t>(Key::Kind::kBreak)) continue;
          pending_keys_.push_back({static_cast<Key::Kind>(bytes.kind), bytes.code});
        }
      }
      break;
    case protocol::Kind::kLost:
      // The window program reached the display and lost it (the window may already be shown).
      EndForLostDisplay();
    case protocol::Kind::kFrameWanted:
      if (open_ && !awaiting_shown_) frame_wanted_ = true;
      break;
    case protocol::Kind::kShown:
      awaiting_shown_ = false;
      answer_ = message;
      break;
    case protocol::Kind::kOpened: answer_ = message; break;
    default: break;
  }
  return Heard::kMessage;
}

bool WindowProcessAdapter::AwaitAnswer(protocol::Kind kind, milliseconds limit,
                                       protocol::Message& answer) {
  const Clock::time_point deadline = link_.now() + limit;
  answer_.reset();
  for (;;) {
    // The answer may also have been read by TakeKeys, which the console runs while it waits.
    protocol::Message message{};
    while (!answer_ && Hear(message) == Heard::kMessage) {
    }
    if (answer_ && answer_->kind == kind) {
      answer = *answer_;
      answer_.reset();
      return true;
    }
    answer_.reset();
    if (ended_) return false;
    const auto left = std::chrono::ceil<milliseconds>(deadline - link_.now());
    if (left <= milliseconds::zero()) return false;
    WaitBesideKeyboard(socket_, left);
  }
}

WindowProgramState WindowProcessAdapter::Look() {
  if (!link_.look) return ended_ ? WindowProgramState::kEnded : WindowProgramState::kRunning;
  const WindowProgramState state = link_.look(pid_, ended_ ? kEndPatience : milliseconds::zero());
  if (state == WindowProgramState::kEnded || state == WindowProgramState::kEndedForLostDisplay) {
    pid_ = 0;
  }
  return state;
}

void WindowProcessAdapter::EndForSilence() {
  // What the window program said before it ended counts: it may have lost the display. Its exit
  // status tells the same when its word has not come.
  protocol::Message message{};
  while (Hear(message) == Heard::kMessage) {
  }
  const WindowProgramState state = Look();
  Stop();
  if (state == WindowProgramState::kEndedForLostDisplay) EndForLostDisplay();
  // Silent but running, it waits on a display that does not answer, unless the display answers
  // the program itself.
  if (state == WindowProgramState::kRunning && !ended_ &&
      !(link_.display_answers && link_.display_answers())) {
    EndForLostDisplay();
  }
  EndForWindowFault();
}

bool WindowProcessAdapter::Open(std::string_view title_utf8) {
  if (!Start()) return false;
  open_ = false;
  pending_keys_.clear();
  protocol::Message message{};
  message.kind = protocol::Kind::kOpen;
  const std::size_t length = std::min(title_utf8.size(), protocol::kMostText);
  std::memcpy(message.text, title_utf8.data(), length);
  message.count = static_cast<std::uint16_t>(length);
  protocol::Message answer{};
  if (Send(message) && AwaitAnswer(protocol::Kind::kOpened, kWindowOpenLimit, answer)) {
    if (answer.slot == 0) return false;  // the display refused the window
    open_ = true;
    ever_opened_ = true;
    shown_source_ = nullptr;
    frame_wanted_ = false;
    return true;
  }
  if (ever_opened_) EndForSilence();
  // A display reached and lost while the first window opens ends the program, also when the
  // window program's word has not come but its exit status tells.
  if (ended_ && Look() == WindowProgramState::kEndedForLostDisplay) {
    Stop();
    EndForLostDisplay();
  }
  // A display that has not answered before its first window counts as none.
  Stop();
  return false;
}

// An unchanged frame is not sent again, unless the window has asked for it. Once shown, the
// slot's memory is given back: the window reads it only until it answers.
void WindowProcessAdapter::Present(const Framebuffer& frame, const Palette& palette) {
  if (!open_) return;
  if (!frame_wanted_ && &frame == shown_source_ && frame.changes == shown_changes_ &&
      palette == shown_palette_) {
    return;
  }
  frames_[0] = frame;
  protocol::Message message{};
  message.kind = protocol::Kind::kPresent;
  message.slot = 0;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    message.palette[i][0] = palette[i].red;
    message.palette[i][1] = palette[i].green;
    message.palette[i][2] = palette[i].blue;
  }
  frame_wanted_ = false;
  presenting_ = true;
  awaiting_shown_ = true;
  protocol::Message answer{};
  const bool shown =
      Send(message) && AwaitAnswer(protocol::Kind::kShown, kWindowFrameLimit, answer);
  presenting_ = false;
  awaiting_shown_ = false;
  if (!shown) EndForSilence();
  // The file's pages go, its last part page too, and with them both processes' mappings of them.
  const auto page = static_cast<off_t>(::sysconf(_SC_PAGESIZE));
  const auto size = static_cast<off_t>(protocol::kFramesSize);
  ::fallocate(frames_descriptor_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0,
              (size + page - 1) / page * page);
  shown_source_ = &frame;
  shown_changes_ = frame.changes;
  shown_palette_ = palette;
  // A request heard after the answer, while the console took keys, is the console's next turn.
  if (!pending_keys_.empty() || frame_wanted_) Wake();
}

void WindowProcessAdapter::Close() {
  if (!open_) return;
  open_ = false;
  pending_keys_.clear();
  // No answer is waited for: the next Open's answer comes after the window has gone.
  protocol::Message message{};
  message.kind = protocol::Kind::kClose;
  Send(message);
}

void WindowProcessAdapter::TakeKeys(std::deque<Key>& keys) {
  if (!open_) return;
  std::uint64_t count = 0;
  [[maybe_unused]] const auto cleared = ::read(wake_descriptor_, &count, sizeof count);
  protocol::Message message{};
  while (Hear(message) == Heard::kMessage) {
  }
  if (ended_) EndForSilence();
  // The console waits for a key, so the frame last presented is whole: it is sent again.
  if (frame_wanted_ && !presenting_ && shown_source_ != nullptr) {
    Present(*shown_source_, shown_palette_);
  }
  keys.insert(keys.end(), pending_keys_.begin(), pending_keys_.end());
  pending_keys_.clear();
}

void WindowProcessAdapter::Wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wake_descriptor_, &one, sizeof one);
}

// A descriptor of the program's own, moved above the standard ones and the window program's.
int DuplicateAboveChildDescriptors(int descriptor) {
  return ::fcntl(descriptor, F_DUPFD_CLOEXEC, protocol::kFramesDescriptor + 1);
}

std::optional<pid_t> StartWindowProgram(WindowSystem system, const std::string& path, int socket,
                                        int frames) {
  // Only an absolute path is taken, and only a regular file under it.
  if (path.empty() || path.front() != '/') return std::nullopt;
  int descriptor = -1;
  const FileOutcome outcome = OpenRegularFile(path, kLargestProgram, descriptor);
  if (descriptor >= 0) ::close(descriptor);
  if (outcome != FileOutcome::kRegular) return std::nullopt;
  if (system == WindowSystem::kX11) KeepTheAuthorityFileSane();

  const int child_socket = DuplicateAboveChildDescriptors(socket);
  const int child_frames = DuplicateAboveChildDescriptors(frames);
  std::optional<pid_t> started;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (child_socket >= 0 && child_frames >= 0 && posix_spawn_file_actions_init(&actions) == 0) {
    if (posix_spawnattr_init(&attributes) == 0) {
      // Nothing of the terminal reaches it: its libraries' messages go nowhere.
      for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard) {
        posix_spawn_file_actions_addopen(&actions, standard, "/dev/null",
                                         standard == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
      }
      posix_spawn_file_actions_adddup2(&actions, child_socket, protocol::kSocketDescriptor);
      posix_spawn_file_actions_adddup2(&actions, child_frames, protocol::kFramesDescriptor);
      // It starts with no signal blocked and the default action for those the program handles.
      sigset_t none;
      sigset_t handled;
      sigemptyset(&none);
      sigfillset(&handled);
      sigdelset(&handled, SIGKILL);
      sigdelset(&handled, SIGSTOP);
      posix_spawnattr_setsigmask(&attributes, &none);
      posix_spawnattr_setsigdefault(&attributes, &handled);
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
      char argument0[] = "grating-window";
      char x11[] = "x11";
      char wayland[] = "wayland";
      char* arguments[] = {argument0, system == WindowSystem::kX11 ? x11 : wayland, nullptr};
      pid_t pid = -1;
      if (posix_spawn(&pid, path.c_str(), &actions, &attributes, arguments, environ) == 0) {
        started = pid;
      }
      posix_spawnattr_destroy(&attributes);
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  if (child_socket >= 0) ::close(child_socket);
  if (child_frames >= 0) ::close(child_frames);
  return started;
}

// Whether the process is stopped by a signal, by the state its /proc entry shows.
bool ProcessStopped(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= line.size()) return false;
  const char state = line[name_end + 2];
  return state == 'T' || state == 't';
}

WindowProgramState StateOf(int status) {
  if (WIFSTOPPED(status)) return WindowProgramState::kStopped;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kLostDisplayExitCode) {
    return WindowProgramState::kEndedForLostDisplay;
  }
  return WindowProgramState::kEnded;
}

// The window program's state as its parent sees it; an end is waited for up to `patience`,
// the keyboard read meanwhile.
WindowProgramState LookAtWindowProgram(pid_t pid, milliseconds patience) {
  if (pid <= 0) return WindowProgramState::kEnded;
  const auto collect = [pid](int& status) {
    pid_t got = -1;
    while ((got = ::waitpid(pid, &status, WNOHANG | WUNTRACED)) < 0 && errno == EINTR) {
    }
    return got;
  };
  int status = 0;
  pid_t got = collect(status);
  if (got == 0 && patience > milliseconds::zero()) {
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (process >= 0) {
      const Clock::time_point deadline = Clock::now() + patience;
      for (;;) {
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        if (left <= milliseconds::zero() || WaitBesideKeyboard(process, left)) break;
      }
      ::close(process);
      got = collect(status);
    }
  }
  if (got == pid) return StateOf(status);
  if (got < 0) return WindowProgramState::kEnded;  // no such child any more
  return ProcessStopped(pid) ? WindowProgramState::kStopped : WindowProgramState::kRunning;
}

}  // namespace

std::unique_ptr<GraphicsAdapter> MakeWindowProcessAdapter(WindowProcessLink link) {
  return std::make_unique<WindowProcessAdapter>(std::move(link));
}

WindowProcessLink WindowProgramAt(WindowSystem system, std::string path) {
  return {[] { return Clock::now(); },
          [system, path = std::move(path)](int socket, int frames) {
            return StartWindowProgram(system, path, socket, frames);
          },
          LookAtWindowProgram, [system] {
            // Only an X display on this machine's own socket is asked.
            const char* display = std::getenv("DISPLAY");
            if (system != WindowSystem::kX11 || display == nullptr) return false;
            const std::optional<int> number = LocalX11DisplayNumber(display);
            return number && LocalX11DisplayAnswers(*number, kDisplayAnswerLimit);
          }};
}

std::string WindowProgramBesideProgram() {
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
  return program.substr(0, program.rfind('/') + 1) + kWindowProgramFileName;
}

}  // namespace grating
