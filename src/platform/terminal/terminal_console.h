// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console_device.h"
#include "platform/console/terminal_channel.h"
#include "platform/terminal/terminal_charset.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_mode.h"
#include "platform/terminal/terminal_output.h"
#include "platform/terminal/terminal_queries.h"

namespace grating {

class TerminalConsole;

// The console device over the program's own terminal (standard input and output): raw mode with
// the program's echo while it runs, everything restored by Restore. Standard input that is not a
// terminal is read as keys too. Texts are written, and typed text read, in the character set that
// the locale names (UTF-8 where it names none). Output that cannot be written (a closed pipe, a
// full disk) ends the program at once with exit code 1 and a line on standard error.
//
// OpenTerminalConsole also installs the signal handlers, which restore the terminal (its settings,
// a visible cursor, the restore sequence) on every way out:
//   SIGINT                    (from outside: the terminal's own break key reads as a key, its
//                             signal keys stay off) BreakPending reports it, the program ends
//                             with 255
//   SIGTSTP, SIGCONT          restored, then stopped; going on, raw mode is taken again and the
//                             screen shown again (the text, or the picture)
//   SIGTERM, SIGHUP, SIGQUIT  restored, then the signal's default action ends the program, so
//                             that a shell reports 128 + the signal (143, 129, 131); likewise
//                             every other signal that ends a program by default (SIGPIPE when
//                             the output has gone, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ,
//                             SIGVTALRM, SIGPROF)
//   SIGSEGV, SIGBUS, SIGFPE,  restored, then the signal is raised again with its default action
//   SIGILL, SIGABRT, SIGSYS   (a core dump where enabled; 139, 135, 136, 132, 134, 159)
// A signal that was ignored when the program started (nohup, a background job) stays ignored,
// the crash signals excepted. A normal end (EndProgram, exit) restores the terminal too.
std::unique_ptr<TerminalConsole> OpenTerminalConsole();

// The device that OpenTerminalConsole returns; it is also the channel for the pictures drawn in
// the terminal. It composes the terminal's mode, its input, its output and the questions asked of
// it.
class TerminalConsole final : public ConsoleDevice, public TerminalChannel {
 public:
  // How long the bytes of one escape sequence may lie apart; a lone Esc is told by this timeout.
  static constexpr std::chrono::milliseconds kSequenceTimeout{50};
  static constexpr std::size_t kMaximumTypeAhead = TerminalInput::kMaximumTypeAhead;

  // Over the given descriptors (OpenTerminalConsole uses 0 and 1); enters raw mode when `input`
  // is a terminal. The descriptors stay open when the console is destroyed. Tests may give the
  // sequence timeout.
  TerminalConsole(int input, int output,
                  std::chrono::milliseconds sequence_timeout = kSequenceTimeout);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // ConsoleDevice.
  Key NextKey() override;
  // Also sees a pipe whose reader has gone, as a wait for a key does.
  bool BreakPending() override;
  bool KeyReady() override { return input_.KeyReady(); }
  // Reads the input while it waits, so that a break key ends the wait.
  bool WaitBeside(int descriptor, std::chrono::milliseconds limit) override;
  void DiscardInput() override { input_.Discard(queries_.QuestionOpen()); }
  void Write(std::string_view cp866) override { output_.Write(cp866); }
  void EraseBack(int count) override { output_.EraseBack(count); }
  void Clear() override { output_.Clear(); }
  void AttachKeySource(KeySource* source) override { input_.AttachKeySource(source); }
  void Restore() override;

  // From now on the output is held until the console waits for a key, writes raw bytes, asks
  // the terminal or is restored, so that each screen update goes out in one write.
  void HoldOutputUntilWait() { output_.HoldUntilFlush(); }
  // How long the console must have had nothing to do before the first wait's task runs.
  static constexpr std::chrono::milliseconds kFirstWaitQuiet = TerminalInput::kFirstWaitQuiet;

  // Runs `task` once, when the console waits for a key and nothing has come for kFirstWaitQuiet,
  // after everything written before (the first prompt) is out: work that may follow the first
  // prompt but not delay it. Keys that come first are taken first.
  void RunAtFirstWait(std::function<void()> task) { input_.RunAtFirstWait(std::move(task)); }

  bool InputIsTerminal() const { return mode_.InputIsTerminal(); }
  bool OutputIsTerminal() const { return mode_.OutputIsTerminal(); }

  // TerminalChannel. The size comes from the output, or else the input, if either is a terminal.
  // Restore first waits for the answer to a question still open (or its time), so that no reply
  // reaches the shell.
  bool IsTerminal() const override { return InputIsTerminal() && OutputIsTerminal(); }
  std::optional<TerminalSize> Size() const override { return mode_.Size(); }
  void WriteRaw(std::string_view bytes) override { output_.WriteRaw(bytes); }
  void Ask(std::string_view question, std::chrono::milliseconds timeout,
           std::function<bool(std::string_view reply)> is_last) override {
    queries_.Ask(question, timeout, std::move(is_last));
  }
  std::vector<std::string> Answers() override { return queries_.Answers(); }
  unsigned ScreenLostCount() const override { return screen_lost_count_; }
  void WriteNote(std::string_view cp866) override { output_.WriteNote(cp866); }
  bool SetRestoreSequence(std::string_view bytes) override;
  void SetTextHidden(bool hidden) override { output_.SetTextHidden(hidden); }

 private:
  // Writes what is held, then waits until a key may be there (not at all where one already is)
  // and reads what came.
  void WaitForKey();
  // After a stop: raw mode again, and the text screen shown again unless hidden.
  void TakeTerminalAgain();

  // In the order they are made: the wake descriptor and raw mode come first.
  TerminalMode mode_;
  std::unique_ptr<TerminalCharset> charset_;
  TerminalQueries queries_;
  TerminalInput input_;
  TerminalOutput output_;
  unsigned report_generation_ = 0;    // the size generation last reported by NextKey (kResized)
  unsigned continue_generation_ = 0;  // the ContinueGeneration last taken
  unsigned screen_lost_count_ = 0;
};

}  // namespace grating
