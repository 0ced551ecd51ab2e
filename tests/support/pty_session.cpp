// SPDX-License-Identifier: MIT
#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace grating::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Every program the tests start keeps its files (the student's protocols) in a data folder of
// this test process's own, never in the home of whoever runs the tests: XDG_DATA_HOME points at
// a new temporary folder, removed when the process ends. A test that looks at the files names a
// folder of its own in PtyOptions::environment.
class TestDataHome {
 public:
  TestDataHome() {
    char pattern[] = "/tmp/grating-test-data-XXXXXX";
    // mkdtemp writes the folder's real name over the X's, so the pattern has to be a writable
    // array. On failure folder_ stays empty, and the destructor then removes nothing.
    if (mkdtemp(pattern) == nullptr) {
      // Nowhere to point at: a folder that cannot be made, so that nothing is written at all.
      setenv("XDG_DATA_HOME", "/proc/grating-test-data", 1);
      return;
    }
    folder_ = pattern;
    setenv("XDG_DATA_HOME", folder_.c_str(), 1);
  }
  ~TestDataHome() {
    // Only the process that made it, not a child that ends through exit.
    if (folder_.empty() || getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::string folder_;
  // A forked child inherits this value, but its own getpid differs; that is how the destructor
  // tells the two apart.
  pid_t owner_ = getpid();
};
const TestDataHome test_data_home;

// Rounds up, so that 0.4 ms left gives a wait of 1 ms and not a run of zero waits until the
// deadline. A deadline already past gives 0, because poll takes a negative timeout as no limit.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Numbers a death by signal as shells do: SIGKILL, signal 9, gives 137. A status that is neither
// an exit nor a death by signal gives nothing.
std::optional<int> ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

// In the child, before exec: default signal handling, no core files.
void PrepareChild() {
  // Blocked and ignored signals survive exec. Without this reset, the SIGPIPE that
  // RunWithoutTerminal ignores would stay ignored in every program started afterwards. For SIGKILL
  // and SIGSTOP the call merely fails.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) signal(signal_number, SIG_DFL);
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
}

// In the child: `fd` becomes `target`, kept open across exec (also when it already is `target`,
// as when this process runs with a standard descriptor closed).
void MoveDescriptor(int fd, int target) {
  if (fd == target) {
    // dup2 onto the same number does nothing and would leave close-on-exec set; a real dup2 gives
    // a copy without that flag.
    fcntl(fd, F_SETFD, 0);
  } else {
    dup2(fd, target);
  }
}

[[noreturn]] void Exec(const std::vector<std::string>& command) {
  // The array borrows the words of `command`, which must not be empty, and ends with the null
  // pointer that execvp needs.
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  // Reached only when exec has failed. The reason goes to standard error, where the test sees it
  // as program output, and _exit keeps the child from running the test process's destructors.
  const std::string message = "exec " + command.front() + ": " + std::strerror(errno) + "\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message.data(), message.size());
  _exit(127);
}

// In the session leader: runs `command` in a new foreground process group and ends as it ends.
[[noreturn]] void ExecInOwnGroup(const std::vector<std::string>& command) {
  const pid_t child = fork();
  if (child < 0) _exit(127);
  if (child == 0) {
    setpgid(0, 0);
    // tcsetpgrp called from a background group raises SIGTTOU, which would stop the child. The
    // default is restored before exec, as the program would otherwise inherit the ignoring.
    signal(SIGTTOU, SIG_IGN);  // a background group takes the terminal
    tcsetpgrp(STDIN_FILENO, getpid());
    signal(SIGTTOU, SIG_DFL);
    Exec(command);
  }
  // Both sides set the group, so it exists whichever of them runs first after the fork.
  setpgid(child, child);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The same numbering as ExitCodeOf, so the session reports the command's own end although it
  // only waits for the leader.
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// The master is normally blocking; EAGAIN comes up when Paste has made it non-blocking and Pump
// sends answers through here. Any other error drops the remaining bytes without a report.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      pollfd descriptor{fd, POLLOUT, 0};
      poll(&descriptor, 1, 1000);
    } else {
      return;
    }
  }
}

}  // namespace

// The sizes make a cell of 6 by 13 pixels: 660 / 110 and 520 / 40. The 4 among the device
// attributes is the one that announces sixel graphics.
void UseSixelTerminal(PtyOptions& options) {
  options.columns = 110;
  options.rows = 40;
  options.width_pixels = 660;
  options.height_pixels = 520;
  options.device_attributes = "\x1b[?63;4;22c";
}

PtySession::PtySession(const PtyOptions& options)
    : answer_queries_(options.answer_queries), screen_(options.columns, options.rows) {
  if (options.command.empty()) throw std::runtime_error("PtySession: no command");
  screen_.set_pixel_size(options.width_pixels, options.height_pixels);
  if (!options.device_attributes.empty()) screen_.set_device_attributes(options.device_attributes);
  // The kernel's window size and the screen model get the same numbers; with different ones the
  // program and the model would wrap lines at different columns.
  winsize size{};
  size.ws_col = static_cast<unsigned short>(options.columns);
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_xpixel = static_cast<unsigned short>(options.width_pixels);
  size.ws_ypixel = static_cast<unsigned short>(options.height_pixels);
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
  if (pid_ == 0) {
    PrepareChild();
    // These would tell the program about the desktop or terminal that the tests were started from.
    // The test's own environment is applied afterwards, so it can put any of them back, or replace
    // TERM.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "KITTY_WINDOW_ID", "TERM_PROGRAM",
                             "TERM_PROGRAM_VERSION", "TMUX", "STY"}) {
      unsetenv(name);
    }
    setenv("TERM", options.term.c_str(), 1);
    for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
    if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) {
      // 126 stands for a working directory that could not be entered, apart from the 127 of a
      // command that could not be run.
      _exit(126);
    }
    if (options.own_process_group) ExecInOwnGroup(options.command);
    Exec(options.command);
  }
  // Programs started later must not inherit the master: a copy held by them would keep this
  // terminal from hanging up when the session closes it.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
}

PtySession::~PtySession() {
  if (running() && pid_ > 0) {
    // The child of forkpty leads its own process group, so the negative number reaches the others
    // in that group too. The second call covers a child that has not yet got as far as making the
    // group.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    Reap(true);
  }
  if (master_ >= 0) close(master_);
}

void PtySession::Type(std::string_view bytes) { WriteAll(master_, bytes); }

// Reads output between writes, unlike Type. A program that echoes a long text would otherwise fill
// the terminal's output buffer, stop reading and leave both sides waiting. Returns false when the
// time ran out or the terminal closed with bytes still unsent.
bool PtySession::Paste(std::string_view bytes, milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  const int flags = fcntl(master_, F_GETFL);
  fcntl(master_, F_SETFL, flags | O_NONBLOCK);
  while (!bytes.empty() && !closed_ && Clock::now() < deadline) {
    pollfd descriptor{master_, POLLOUT, 0};
    // Waits at most 20 ms for room, so that output is taken regularly even while the program reads
    // nothing.
    if (poll(&descriptor, 1, std::min(MillisecondsLeft(deadline), 20)) > 0 &&
        (descriptor.revents & POLLOUT) != 0) {
      const ssize_t written = write(master_, bytes.data(), bytes.size());
      if (written > 0) bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    Pump(milliseconds(0));
  }
  fcntl(master_, F_SETFL, flags);
  return bytes.empty();
}

// Does at most one read, and returns false only once the terminal has closed. A timeout or an
// interrupted wait returns true, so callers need a deadline of their own.
bool PtySession::Pump(milliseconds timeout) {
  if (closed_) return false;
  pollfd descriptor{master_, POLLIN, 0};
  const int ready = poll(&descriptor, 1, static_cast<int>(timeout.count()));
  if (ready <= 0) return true;
  char bytes[8192];
  const ssize_t got = read(master_, bytes, sizeof bytes);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (got <= 0) {
    closed_ = true;  // EIO: every process holding the terminal has gone
    return false;
  }
  const std::string_view chunk(bytes, static_cast<std::size_t>(got));
  output_.append(chunk);
  screen_.Feed(chunk);
  // Taken from the screen in any case; with answering turned off they are dropped here.
  const std::string answers = screen_.TakeAnswers();
  if (answer_queries_ && !answers.empty()) WriteAll(master_, answers);
  return true;
}

bool PtySession::WaitForText(std::string_view utf8, milliseconds timeout) {
  return WaitUntil([utf8](const VirtualTerminal& screen) { return screen.Contains(utf8); },
                   timeout);
}

bool PtySession::WaitUntil(const std::function<bool(const VirtualTerminal&)>& done,
                           milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  // The condition is tested before the clock, so a zero timeout still tests it once, and again
  // after the terminal closes.
  for (;;) {
    if (done(screen_)) return true;
    if (Clock::now() >= deadline) return false;
    if (!Pump(milliseconds(MillisecondsLeft(deadline)))) return done(screen_);
  }
}

// Searches the raw bytes since the session began, so it also finds escape sequences and text no
// longer on the screen, and matches output from before the call. Searching the whole finds a text
// split between two reads.
bool PtySession::WaitForOutput(std::string_view bytes, milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    if (output_.find(bytes) != std::string::npos) return true;
    if (Clock::now() >= deadline) return false;
    if (!Pump(milliseconds(MillisecondsLeft(deadline)))) {
      return output_.find(bytes) != std::string::npos;
    }
  }
}

void PtySession::ReadFor(milliseconds duration) {
  const Clock::time_point deadline = Clock::now() + duration;
  while (Clock::now() < deadline && Pump(milliseconds(MillisecondsLeft(deadline)))) {
  }
}

std::size_t PtySession::UnreadInput() const {
  // The count is the terminal side's own: the pseudo-terminal's master has no queue of its own.
  const char* const name = ptsname(master_);
  if (name == nullptr) return 0;
  // O_NOCTTY keeps this process from taking the terminal as its controlling one. A failure here or
  // below counts as nothing unread.
  const int terminal = ::open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (terminal < 0) return 0;
  int unread = 0;
  if (::ioctl(terminal, FIONREAD, &unread) != 0) unread = 0;
  ::close(terminal);
  return static_cast<std::size_t>(std::max(unread, 0));
}

bool PtySession::Reap(bool wait) {
  // waitpid hands over a child's status only once, so the first result is kept and later calls
  // return it.
  if (exit_code_) return true;
  int status = 0;
  const pid_t done = waitpid(pid_, &status, wait ? 0 : WNOHANG);
  if (done != pid_) return false;
  exit_code_ = ExitCodeOf(status);
  if (!exit_code_) exit_code_ = -1;
  return true;
}

std::optional<int> PtySession::WaitForExit(milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  // The terminal closes when the last process holding it ends; a process that has ended while
  // another still holds it is seen by waitpid, looked at between short reads.
  while (!Reap(false)) {
    if (Clock::now() >= deadline) return std::nullopt;
    if (!Pump(std::min(milliseconds(20), milliseconds(MillisecondsLeft(deadline))))) {
      // Closed: the process is about to be reaped.
      if (!Reap(false)) std::this_thread::sleep_for(milliseconds(5));
    }
  }
  // What is still in the terminal's buffer.
  while (Pump(milliseconds(50)) && output_.size() < (64u << 20)) {
    pollfd descriptor{master_, POLLIN, 0};
    if (poll(&descriptor, 1, 0) <= 0) break;
  }
  return exit_code_;
}

void PtySession::Signal(int signal_number) {
  // Once the child is reaped, its number may belong to another process.
  if (running()) kill(pid_, signal_number);
}

void PtySession::Resize(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  // Setting the size on the master makes the kernel send SIGWINCH to the terminal's foreground
  // group.
  ioctl(master_, TIOCSWINSZ, &size);
  screen_.Resize(columns, rows);
}

std::string ShellQuote(std::string_view word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::vector<std::string> WithSettingsReport(std::string_view command) {
  std::string script = "echo \"stty-before=$(stty -g)\"; ";
  script += command;
  // The newline ends the command even if its last line is a comment. The exit code has to be
  // echoed first, since $? afterwards holds the result of that echo.
  script += "\necho \"exit-code=$?\"; echo \"stty-after=$(stty -g)\"";
  return {"/bin/sh", "-c", script};
}

std::optional<SettingsReport> ParseSettingsReport(std::string_view output) {
  // Each value runs to the end of its line.
  const auto value_after = [&](std::string_view key, std::size_t from) -> std::optional<std::string> {
    const std::size_t at = output.find(key, from);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t begin = at + key.size();
    // A terminal turns \n into \r\n, so either character ends a value.
    const std::size_t end = output.find_first_of("\r\n", begin);
    return std::string(output.substr(begin, end == std::string_view::npos ? end : end - begin));
  };
  // The last match is taken, because the program's own output may contain the same text; the
  // settings afterwards are then looked for only behind it.
  const std::size_t rc_at = output.rfind("exit-code=");
  if (rc_at == std::string_view::npos) return std::nullopt;
  const auto before = value_after("stty-before=", 0);
  const auto rc = value_after("exit-code=", rc_at);
  const auto after = value_after("stty-after=", rc_at);
  if (!before || !rc || !after || rc->empty()) return std::nullopt;
  SettingsReport report;
  report.before = *before;
  report.after = *after;
  report.exit_code = std::atoi(rc->c_str());
  return report;
}

ProcessResult RunWithoutTerminal(const std::vector<std::string>& command,
                                 const std::optional<std::string>& input,
                                 const std::string& working_directory, milliseconds timeout) {
  // A command that ends before reading all its input must not end this process too.
  signal(SIGPIPE, SIG_IGN);
  ProcessResult result;
  int input_pipe[2] = {-1, -1};
  int output_pipe[2] = {-1, -1};
  // Close-on-exec matters for the child's copy of the input pipe's write end: holding it, the
  // command would never see the end of its input.
  if ((input && pipe2(input_pipe, O_CLOEXEC) != 0) || pipe2(output_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    PrepareChild();
    setsid();  // no controlling terminal
    const int in = input ? input_pipe[0] : open("/dev/null", O_RDONLY);
    // If the write end were itself descriptor 0, moving the input there would replace it, so it is
    // first copied to 3 or above.
    const int out = output_pipe[1] <= STDERR_FILENO ? fcntl(output_pipe[1], F_DUPFD_CLOEXEC, 3)
                                                    : output_pipe[1];
    MoveDescriptor(in, STDIN_FILENO);
    MoveDescriptor(out, STDOUT_FILENO);
    MoveDescriptor(out, STDERR_FILENO);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (!working_directory.empty() && chdir(working_directory.c_str()) != 0) _exit(126);
    Exec(command);
  }
  // With this copy open, the read below would never report the end of the output.
  close(output_pipe[1]);
  std::string_view unwritten;
  int input_fd = -1;
  if (input) {
    close(input_pipe[0]);
    input_fd = input_pipe[1];
    // A blocking write of a long input could hang while the command itself waits for its output to
    // be read.
    fcntl(input_fd, F_SETFL, O_NONBLOCK);
    unwritten = *input;
    // Empty input closes the pipe at once, so the command reads end of file.
    if (unwritten.empty()) {
      close(input_fd);
      input_fd = -1;
    }
  }
  const Clock::time_point deadline = Clock::now() + timeout;
  bool timed_out = false;
  for (;;) {
    pollfd descriptors[2] = {{output_pipe[0], POLLIN, 0}, {input_fd, POLLOUT, 0}};
    const int ready = poll(descriptors, input_fd >= 0 ? 2 : 1, MillisecondsLeft(deadline));
    if (ready == 0) {
      timed_out = true;
      break;
    }
    if (ready < 0) continue;
    // Also true when the command has closed its input: the write then fails with EPIPE and the
    // pipe is closed.
    if (input_fd >= 0 && descriptors[1].revents != 0) {
      const ssize_t written = write(input_fd, unwritten.data(), unwritten.size());
      if (written > 0) unwritten.remove_prefix(static_cast<std::size_t>(written));
      if (unwritten.empty() || (written < 0 && errno != EAGAIN && errno != EINTR)) {
        close(input_fd);
        input_fd = -1;
      }
    }
    if (descriptors[0].revents == 0) continue;
    char bytes[8192];
    const ssize_t got = read(output_pipe[0], bytes, sizeof bytes);
    if (got <= 0) break;
    result.output.append(bytes, static_cast<std::size_t>(got));
  }
  if (input_fd >= 0) close(input_fd);
  close(output_pipe[0]);
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // After a timeout exit_code is not set, which tells a killed command from one that ended by
  // itself.
  if (!timed_out) result.exit_code = ExitCodeOf(status);
  return result;
}

std::optional<int> WaitForChild(pid_t child, milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    // Looked at before the clock, so a child that has already ended gives its code even with a
    // zero timeout. Nothing is returned for one that had to be killed.
    if (waitpid(child, &status, WNOHANG) == child) return ExitCodeOf(status);
    if (Clock::now() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
}

std::optional<XvfbServer> XvfbServer::Start(milliseconds timeout,
                                            const std::vector<std::string>& arguments) {
  int display_pipe[2];
  if (pipe2(display_pipe, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    PrepareChild();
    setsid();
    const int null = open("/dev/null", O_RDWR);
    MoveDescriptor(null, STDIN_FILENO);
    MoveDescriptor(null, STDOUT_FILENO);
    MoveDescriptor(null, STDERR_FILENO);
    // -displayfd picks a free display and writes its number to the descriptor.
    const int fd = dup(display_pipe[1]);
    const std::string fd_text = std::to_string(fd);
    std::vector<std::string> command = {"Xvfb", "-displayfd", fd_text, "-screen", "0",
                                        "1280x1024x24", "-nolisten", "tcp"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    Exec(command);
  }
  // Only the server's side now holds the write end, so a server that fails to start ends the loop
  // below at once and not at the deadline.
  close(display_pipe[1]);
  std::string number;
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    pollfd descriptor{display_pipe[0], POLLIN, 0};
    if (poll(&descriptor, 1, MillisecondsLeft(deadline)) <= 0) break;
    char byte = 0;
    // The number ends with a newline: 99 and a newline give the display :99.
    if (read(display_pipe[0], &byte, 1) != 1 || byte == '\n') break;
    number += byte;
  }
  close(display_pipe[0]);
  if (number.empty()) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return std::nullopt;
  }
  return XvfbServer(pid, ":" + number);
}

XvfbServer::XvfbServer(XvfbServer&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), display_(std::move(other.display_)) {}

XvfbServer::~XvfbServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGCONT);  // a stopped server takes no SIGTERM
  kill(pid_, SIGTERM);
  WaitForChild(pid_, milliseconds(5000));  // killed when it takes longer
}

}  // namespace grating::e2e
