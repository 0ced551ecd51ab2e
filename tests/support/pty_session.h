// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/virtual_terminal.h"

namespace grating::e2e {

// Helpers that drive a built program from outside, as a student at a terminal would: a command in
// a pseudo-terminal of a given size, keys typed into it, and its output replayed into a
// VirtualTerminal. Every wait takes a timeout; nothing here blocks without one.

using std::chrono::milliseconds;
inline constexpr milliseconds kDefaultTimeout{10'000};

struct PtyOptions {
  // argv; the first word is looked up in PATH.
  std::vector<std::string> command;
  // Where the command starts; empty for the current directory.
  std::string working_directory;
  int columns = 80;
  int rows = 25;
  // What TIOCGWINSZ reports besides the cells; 0 for unknown.
  int width_pixels = 0;
  int height_pixels = 0;
  // The child's environment is this process's, without DISPLAY, WAYLAND_DISPLAY and the variables
  // that name a particular terminal (KITTY_WINDOW_ID, TERM_PROGRAM, TMUX, STY), with TERM set to
  // `term`, and then with these variables set.
  std::string term = "xterm-256color";
  std::vector<std::pair<std::string, std::string>> environment;
  // The virtual terminal answers the queries it knows (see VirtualTerminal), as a real one does.
  bool answer_queries = true;
  // Its reply to the device attributes query (ESC [ c); empty for the screen model's own, a
  // terminal without pictures.
  std::string device_attributes;
  // The command runs in a process group of its own, the terminal's foreground group, under a
  // session leader that only waits for it (as under a shell with job control): a stop signal
  // then stops it, and nothing takes the terminal meanwhile. Find its process with
  // FindChildRunning(pid(), ...).
  bool own_process_group = false;
};

// Makes `options` a terminal that shows sixel pictures (its device attributes are a VT340's) with
// room for a whole picture: 110x40 cells of 6x13 pixels.
void UseSixelTerminal(PtyOptions& options);

// One command running in a pseudo-terminal. Core dumps are off in the child. Destroying the
// session kills whatever still runs in it (its process group) with SIGKILL.
class PtySession {
 public:
  // Starts the command; throws std::runtime_error when the pseudo-terminal cannot be made.
  explicit PtySession(const PtyOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Writes bytes as keys typed at the terminal ("\r" is Enter, "\x03" Ctrl-C, "\x1bOP" F1).
  void Type(std::string_view bytes);
  // Types a long text (a paste) while reading the output, so that neither side's buffer fills
  // while the other waits; false when not all of it was taken within the timeout.
  bool Paste(std::string_view bytes, milliseconds timeout = kDefaultTimeout);
  // Reads output until `utf8` stands in one row of the screen; false when the timeout passed first
  // or the terminal closed without it.
  bool WaitForText(std::string_view utf8, milliseconds timeout = kDefaultTimeout);
  // Reads output until `done(screen())` holds, with the same ends.
  bool WaitUntil(const std::function<bool(const VirtualTerminal&)>& done,
                 milliseconds timeout = kDefaultTimeout);
  // Reads output until `bytes` appear in the whole output so far.
  bool WaitForOutput(std::string_view bytes, milliseconds timeout = kDefaultTimeout);
  // Reads output for this long (or until the terminal closes).
  void ReadFor(milliseconds duration);
  // The bytes typed that the command has not read yet (0 once the terminal has closed).
  std::size_t UnreadInput() const;
  // Waits for the command to end and reads its last output; its exit code, 128 + the signal when
  // a signal ended it, nothing when it still runs after the timeout.
  std::optional<int> WaitForExit(milliseconds timeout = kDefaultTimeout);
  // Sends a signal to the command (the first process, not its children).
  void Signal(int signal_number);
  // Resizes the terminal and its screen model (the command gets SIGWINCH).
  void Resize(int columns, int rows);

  pid_t pid() const { return pid_; }
  bool running() const { return !exit_code_.has_value(); }
  VirtualTerminal& screen() { return screen_; }
  const VirtualTerminal& screen() const { return screen_; }
  // Every byte the command wrote so far.
  const std::string& output() const { return output_; }

 private:
  // Reads what comes within `timeout`; false when the terminal has closed.
  bool Pump(milliseconds timeout);
  bool Reap(bool wait);

  int master_ = -1;
  pid_t pid_ = -1;
  bool closed_ = false;
  bool answer_queries_ = true;
  std::optional<int> exit_code_;
  VirtualTerminal screen_;
  std::string output_;
};

// A shell command line that reports the terminal settings around `command`:
//   echo "stty-before=$(stty -g)"; <command>; echo "exit-code=$?"; echo "stty-after=$(stty -g)"
// run by /bin/sh. Pass it as PtyOptions::command and read the result with ParseSettingsReport.
std::vector<std::string> WithSettingsReport(std::string_view command);

struct SettingsReport {
  std::string before;  // stty -g before the command
  std::string after;   // and after it
  int exit_code = -1;  // the command's $? (128 + the signal when a signal ended it)
};
std::optional<SettingsReport> ParseSettingsReport(std::string_view output);

// A word quoted for /bin/sh.
std::string ShellQuote(std::string_view word);

// A command run with no terminal at all: standard input from `input` (or /dev/null when there is
// none), standard output and error into one pipe. Makes this process ignore SIGPIPE.
struct ProcessResult {
  std::optional<int> exit_code;  // as PtySession::WaitForExit; nothing after a timeout (then killed)
  std::string output;
};
ProcessResult RunWithoutTerminal(const std::vector<std::string>& command,
                                 const std::optional<std::string>& input,
                                 const std::string& working_directory,
                                 milliseconds timeout = kDefaultTimeout);

// Waits for a child process to end: its exit code (128 + the signal when a signal ended it), or
// nothing when it still runs after the timeout, and then it is killed.
std::optional<int> WaitForChild(pid_t child, milliseconds timeout);

// A virtual X server for a test, started on a free display; stopped when destroyed.
class XvfbServer {
 public:
  // Nothing when Xvfb is not installed or does not come up within the timeout. `arguments` go
  // to Xvfb after the harness's own (e.g. -auth <file>).
  static std::optional<XvfbServer> Start(milliseconds timeout = kDefaultTimeout,
                                         const std::vector<std::string>& arguments = {});
  XvfbServer(XvfbServer&& other) noexcept;
  XvfbServer& operator=(XvfbServer&&) = delete;
  ~XvfbServer();
  // The value for DISPLAY, e.g. ":3".
  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

 private:
  XvfbServer(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace grating::e2e
