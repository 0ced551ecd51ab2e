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
#include "platform/graphics/shown_frame.h"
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

// Why the window ends the program.
enum class WindowEnd : std::uint8_t {
  kDisplayLost,  // the lost-display message and kLostDisplayExitCode
  kWindowFault,  // the window program's fault: a message of its own and exit code 1
};

// The window adapter's one way out: nothing else in it ends the program.
[[noreturn]] void EndProgramFor(WindowEnd end) {
  const bool lost = end == WindowEnd::kDisplayLost;
  CurrentConsole().Write(lost ? adapter_texts::kDisplayLost : adapter_texts::kWindowFailed);
  CurrentConsole().Write("\r\n");
  if (lost) EndProgram(kLostDisplayExitCode, ProgramEndCause::kDisplayLost);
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
enum class ReadResult : std::uint8_t { kMessage, kNothing, kEnded, kDisplayLost };

// How a wait for an answer of the window program ended.
enum class Answer : std::uint8_t { kCame, kSilent, kDisplayLost };

// The window program's process as the adapter has it.
enum class Process : std::uint8_t {
  kNotStarted,
  kRunning,
  kEnded,  // its socket has closed: it has ended, its status perhaps not yet collected
  kGone,   // stopped, or never to be started: no other is ever started
};

// The frame on its way to the window.
enum class Sending : std::uint8_t {
  kNone,
  kAwaitingShown,  // sent, its kShown not heard: a request heard now was made before it was drawn
  kShownHeard,     // its kShown heard while Present still waits: a request now is for after it
};

// The behaviour:
//   - A window program that cannot be started, or that does not open the first window within
//     kWindowOpenLimit, or a display that refuses it, counts as no display: that Open and every
//     later one fail.
//   - A display that is lost once reached, even while the first window opens, ends the program
//     with the lost-display message and kLostDisplayExitCode.
//   - Once a window has been open, a window program that says its display is lost, or ends
//     with that exit status, ends the program as a lost display, however its end and its word
//     reach the program; so does one that does not answer within its limit while its display does
//     not answer the program either (within kDisplayAnswerLimit). A window program that ends
//     otherwise (a crash), that has been stopped, or that does not answer while its display does,
//     ends the program with a message of its own and exit code 1.
// Inside, what ends the program comes back as a WindowEnd; the public calls end it there, through
// EndProgramFor.
class WindowProcess final : public WindowProcessAdapter, public KeySource {
 public:
  explicit WindowProcess(WindowProcessLink link) : link_(std::move(link)) {}
  ~WindowProcess() override { Stop(); }
  WindowProcess(const WindowProcess&) = delete;
  WindowProcess& operator=(const WindowProcess&) = delete;

  WindowDisplay Display() const override { return display_; }
  void GetReady() override {
    if (!Start()) display_ = WindowDisplay::kNone;
  }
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
  void MarkEnded();
  // Reads one message without waiting. Keys are kept for TakeKeys.
  ReadResult ReadMessage(protocol::Message& message);
  // Reads every message that waits; a lost display, if one is heard.
  std::optional<WindowEnd> ReadAllMessages();
  // Waits for a message of `kind` within `limit`, reading the keyboard meanwhile.
  Answer AwaitAnswer(protocol::Kind kind, milliseconds limit, protocol::Message& answer);
  // Sends the frame unless the window shows it and has not asked for it; what ends the program.
  std::optional<WindowEnd> Show(const Framebuffer& frame, const Palette& palette);
  // After a window has been open and the window program fell silent or ended: a lost display or
  // a fault of the window program.
  WindowEnd EndOfSilence();
  // How the window program stands; one that has closed its socket is waited for a moment, as
  // it is ending. Once it has ended, it is never looked at or stopped again.
  WindowProgramState Look();
  void Wake();

  WindowProcessLink link_;
  Process process_ = Process::kNotStarted;
  WindowDisplay display_ = WindowDisplay::kUntried;
  bool open_ = false;
  pid_t pid_ = 0;
  int socket_ = -1;
  int wait_descriptor_ = -1;  // epoll over the socket and the wake-up
  int wake_descriptor_ = -1;  // raised while keys wait in pending_keys_
  Framebuffer* frames_ = nullptr;
  int frames_descriptor_ = -1;  // the frames' memory file, whose pages are given back once shown
  // The caller's frame that the window shows (copied from it into the slot), none before the
  // window's first frame; beside it the one other reason to send it again: the window has lost
  // it and asks for it.
  ShownFrame shown_;
  bool frame_wanted_ = false;
  Sending sending_ = Sending::kNone;
  std::deque<Key> pending_keys_;
  std::optional<protocol::Message> answer_;  // the last answer heard, until it is taken
};

bool WindowProcess::Start() {
  if (process_ == Process::kRunning || process_ == Process::kEnded) return true;
  if (process_ == Process::kGone) return false;
  process_ = Process::kGone;  // until it has started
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
  process_ = Process::kRunning;
  return true;
}

void WindowProcess::Stop() {
  process_ = Process::kGone;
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

void WindowProcess::MarkEnded() {
  if (process_ == Process::kRunning) process_ = Process::kEnded;
}

// Never waits: a window program that has not taken what it was told before counts as silent.
bool WindowProcess::Send(const protocol::Message& message) {
  for (;;) {
    if (::send(socket_, &message, protocol::MessageSize(message), MSG_NOSIGNAL | MSG_DONTWAIT) >=
        0) {
      return true;
    }
    if (errno == EINTR) continue;
    if (errno == EPIPE || errno == ECONNRESET) MarkEnded();
    return false;
  }
}

ReadResult WindowProcess::ReadMessage(protocol::Message& message) {
  if (socket_ < 0) return ReadResult::kEnded;
  ssize_t got = -1;
  for (;;) {
    got = ::recv(socket_, &message, sizeof message, MSG_DONTWAIT);
    if (got >= 0 || errno != ECONNRESET) break;
    // A window program that ends before it has read all it was told resets the connection, and
    // the reset is reported before the messages it sent last (its kLost among them): those are
    // read after it.
    MarkEnded();
  }
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return ReadResult::kNothing;
  if (got <= 0) {
    MarkEnded();
    return ReadResult::kEnded;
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
      return ReadResult::kDisplayLost;
    case protocol::Kind::kFrameWanted:
      if (open_ && sending_ != Sending::kAwaitingShown) frame_wanted_ = true;
      break;
    case protocol::Kind::kShown:
      if (sending_ == Sending::kAwaitingShown) sending_ = Sending::kShownHeard;
      answer_ = message;
      break;
    case protocol::Kind::kOpened: answer_ = message; break;
    default: break;
  }
  return ReadResult::kMessage;
}

std::optional<WindowEnd> WindowProcess::ReadAllMessages() {
  protocol::Message message{};
  ReadResult read = ReadResult::kMessage;
  while ((read = ReadMessage(message)) == ReadResult::kMessage) {
  }
  if (read == ReadResult::kDisplayLost) return WindowEnd::kDisplayLost;
  return std::nullopt;
}

Answer WindowProcess::AwaitAnswer(protocol::Kind kind, milliseconds limit,
                                  protocol::Message& answer) {
  const Clock::time_point deadline = link_.now() + limit;
  answer_.reset();
  for (;;) {
    // The answer may also have been read by TakeKeys, which the console runs while it waits.
    protocol::Message message{};
    ReadResult read = ReadResult::kMessage;
    while (!answer_ && (read = ReadMessage(message)) == ReadResult::kMessage) {
    }
    if (read == ReadResult::kDisplayLost) return Answer::kDisplayLost;
    if (answer_ && answer_->kind == kind) {
      answer = *answer_;
      answer_.reset();
      return Answer::kCame;
    }
    answer_.reset();
    if (process_ != Process::kRunning) return Answer::kSilent;
    const auto left = std::chrono::ceil<milliseconds>(deadline - link_.now());
    if (left <= milliseconds::zero()) return Answer::kSilent;
    WaitBesideKeyboard(socket_, left);
  }
}

WindowProgramState WindowProcess::Look() {
  const bool ended = process_ == Process::kEnded;
  if (!link_.look) return ended ? WindowProgramState::kEnded : WindowProgramState::kRunning;
  const WindowProgramState state = link_.look(pid_, ended ? kEndPatience : milliseconds::zero());
  if (state == WindowProgramState::kEnded || state == WindowProgramState::kEndedForLostDisplay) {
    pid_ = 0;
  }
  return state;
}

WindowEnd WindowProcess::EndOfSilence() {
  // What the window program said before it ended counts: it may have lost the display. Its exit
  // status tells the same when its word has not come.
  if (const auto end = ReadAllMessages()) return *end;
  const WindowProgramState state = Look();
  const bool ended = process_ == Process::kEnded;
  Stop();
  if (state == WindowProgramState::kEndedForLostDisplay) return WindowEnd::kDisplayLost;
  // Silent but running, it waits on a display that does not answer, unless the display answers
  // the program itself.
  if (state == WindowProgramState::kRunning && !ended &&
      !(link_.display_answers && link_.display_answers())) {
    return WindowEnd::kDisplayLost;
  }
  return WindowEnd::kWindowFault;
}

bool WindowProcess::Open(std::string_view title_utf8) {
  if (display_ == WindowDisplay::kNone) return false;
  if (!Start()) {
    display_ = WindowDisplay::kNone;
    return false;
  }
  open_ = false;
  pending_keys_.clear();
  protocol::Message message{};
  message.kind = protocol::Kind::kOpen;
  const std::size_t length = std::min(title_utf8.size(), protocol::kMostText);
  std::memcpy(message.text, title_utf8.data(), length);
  message.count = static_cast<std::uint16_t>(length);
  protocol::Message reply{};
  const Answer answer =
      Send(message) ? AwaitAnswer(protocol::Kind::kOpened, kWindowOpenLimit, reply)
                    : Answer::kSilent;
  if (answer == Answer::kDisplayLost) EndProgramFor(WindowEnd::kDisplayLost);
  if (answer == Answer::kCame && reply.slot != 0) {
    open_ = true;
    display_ = WindowDisplay::kReached;
    shown_.Forget();
    frame_wanted_ = false;
    return true;
  }
  // A display once reached keeps the pictures: it refused this window, or it is lost.
  if (display_ == WindowDisplay::kReached) {
    if (answer == Answer::kCame) return false;
    EndProgramFor(EndOfSilence());
  }
  // A display reached and lost while the first window opens ends the program, also when the
  // window program's word has not come but its exit status tells.
  if (answer == Answer::kSilent && process_ == Process::kEnded &&
      Look() == WindowProgramState::kEndedForLostDisplay) {
    Stop();
    EndProgramFor(WindowEnd::kDisplayLost);
  }
  // A display that has refused or not answered the first window counts as none.
  Stop();
  display_ = WindowDisplay::kNone;
  return false;
}

void WindowProcess::Present(const Framebuffer& frame, const Palette& palette) {
  if (const auto end = Show(frame, palette)) EndProgramFor(*end);
}

// An unchanged frame is not sent again, unless the window has asked for it. Once shown, the
// slot's memory is given back: the window reads it only until it answers.
std::optional<WindowEnd> WindowProcess::Show(const Framebuffer& frame, const Palette& palette) {
  if (!open_) return std::nullopt;
  if (!frame_wanted_ && !shown_.Differs(frame, palette)) return std::nullopt;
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
  sending_ = Sending::kAwaitingShown;
  protocol::Message reply{};
  const Answer answer =
      Send(message) ? AwaitAnswer(protocol::Kind::kShown, kWindowFrameLimit, reply)
                    : Answer::kSilent;
  sending_ = Sending::kNone;
  if (answer == Answer::kDisplayLost) return WindowEnd::kDisplayLost;
  if (answer == Answer::kSilent) return EndOfSilence();
  // The file's pages go, its last part page too, and with them both processes' mappings of them.
  const auto page = static_cast<off_t>(::sysconf(_SC_PAGESIZE));
  const auto size = static_cast<off_t>(protocol::kFramesSize);
  ::fallocate(frames_descriptor_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0,
              (size + page - 1) / page * page);
  shown_.Remember(frame, palette);
  // A request heard after the answer, while the console took keys, is the console's next turn.
  if (!pending_keys_.empty() || frame_wanted_) Wake();
  return std::nullopt;
}

void WindowProcess::Close() {
  if (!open_) return;
  open_ = false;
  pending_keys_.clear();
  // No answer is waited for: the next Open's answer comes after the window has gone.
  protocol::Message message{};
  message.kind = protocol::Kind::kClose;
  Send(message);
}

void WindowProcess::TakeKeys(std::deque<Key>& keys) {
  if (!open_) return;
  std::uint64_t count = 0;
  [[maybe_unused]] const auto cleared = ::read(wake_descriptor_, &count, sizeof count);
  if (const auto end = ReadAllMessages()) EndProgramFor(*end);
  if (process_ == Process::kEnded) EndProgramFor(EndOfSilence());
  // The console waits for a key, so the frame last presented is whole: it is sent again.
  if (frame_wanted_ && sending_ == Sending::kNone && shown_.frame() != nullptr) {
    if (const auto end = Show(*shown_.frame(), shown_.palette())) EndProgramFor(*end);
  }
  keys.insert(keys.end(), pending_keys_.begin(), pending_keys_.end());
  pending_keys_.clear();
}

void WindowProcess::Wake() {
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

std::unique_ptr<WindowProcessAdapter> MakeWindowProcessAdapter(WindowProcessLink link) {
  return std::make_unique<WindowProcess>(std::move(link));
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
