// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/program_end/program_end.h"
#include "platform/terminal/terminal_output.h"
#include "platform/terminal/terminal_restore.h"

namespace grating {
namespace {

// A standard descriptor closed at start is opened on /dev/null, so that no later descriptor (the
// wake pipe, a display connection) takes its number: closed input then reads as its end. A closed
// output is output that cannot be written: the program ends at once, as where writing fails.
void OpenClosedStandardDescriptors() {
  bool output_closed = false;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      output_closed = output_closed || fd == STDOUT_FILENO;
      ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
  }
  if (!output_closed) return;
  std::string line(kOutputCannotBeWritten);
  line += "стандартный вывод закрыт\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  EndProgram(1);
}

std::unique_ptr<TerminalCharset> CharsetFor(const TerminalMode& mode) {
  if (!mode.InputIsTerminal() && !mode.OutputIsTerminal()) return nullptr;
  return TerminalCharset::FromLocale();
}

}  // namespace

std::unique_ptr<TerminalConsole> OpenTerminalConsole() {
  OpenClosedStandardDescriptors();
  InstallSignalHandlers();
  auto console = std::make_unique<TerminalConsole>(STDIN_FILENO, STDOUT_FILENO);
  console->HoldOutputUntilWait();
  return console;
}

TerminalConsole::TerminalConsole(int input, int output,
                                 std::chrono::milliseconds sequence_timeout)
    : mode_(input, output),
      charset_(CharsetFor(mode_)),
      queries_(mode_, input_, output_),
      input_(input, mode_.InputIsTerminal(), charset_.get(), queries_, sequence_timeout),
      output_(output, mode_, input_, charset_.get()) {
  MarkSizeChanged();
  report_generation_ = SizeGeneration();
  continue_generation_ = ContinueGeneration();
}

TerminalConsole::~TerminalConsole() { Restore(); }

void TerminalConsole::Restore() {
  output_.Flush();
  if (mode_.Restored()) {
    queries_.Forget();
  } else {
    queries_.SettleOnTheWayOut(input_.BreakTakenOrComing());
  }
  mode_.Restore();
}

Key TerminalConsole::NextKey() {
  for (;;) {
    if (const std::optional<Key> key = input_.TakeKey()) return *key;
    if (const unsigned generation = ContinueGeneration(); generation != continue_generation_) {
      continue_generation_ = generation;
      TakeTerminalAgain();
      return kResizedKey;
    }
    if (const unsigned generation = SizeGeneration(); generation != report_generation_) {
      report_generation_ = generation;
      return kResizedKey;
    }
    WaitForKey();
  }
}

void TerminalConsole::WaitForKey() {
  // What is held goes out before the console waits: each screen update in one write. While a
  // slow terminal takes it, the keys are read; what came then is taken without a wait for more.
  output_.Flush();
  const bool wait = !input_.KeyReady() && !input_.BreakCame() && !input_.Ended();
  if (input_.WaitForKeys(wait, output_.WatchedWhileWaiting())) output_.Lost(EPIPE);
}

bool TerminalConsole::BreakPending() {
  bool output_lost = false;
  const bool pending = input_.BreakPending(output_.WatchedWhileWaiting(), output_lost);
  if (output_lost) output_.Lost(EPIPE);
  return pending;
}

bool TerminalConsole::WaitBeside(int descriptor, std::chrono::milliseconds limit) {
  output_.Flush();
  return input_.WaitBeside(descriptor, limit);
}

void TerminalConsole::TakeTerminalAgain() {
  mode_.TakeAgain();
  ++screen_lost_count_;
  output_.ShowScreenAgain();
}

bool TerminalConsole::SetRestoreSequence(std::string_view bytes) {
  return SetTerminalRestoreSequence(bytes);
}

}  // namespace grating
