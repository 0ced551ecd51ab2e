#pragma once

#include <termios.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console_device.h"
#include "platform/console/terminal_channel.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_charset.h"

struct pollfd;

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
// the terminal.
class TerminalConsole final : public ConsoleDevice, public TerminalChannel {
 public:
  // How long the bytes of one escape sequence may lie apart; a lone Esc is told by this timeout.
  static constexpr std::chrono::milliseconds kSequenceTimeout{50};
  // While keys are queued, the input is looked at again for a break key at most this often, and
  // not at all while this many keys are queued: a long paste costs time in proportion to its
  // length, and a break key typed after it is still seen within a few milliseconds.
  static constexpr std::chrono::milliseconds kTypeAheadLookInterval{1};
  static constexpr std::size_t kMaximumTypeAhead = 64 * 1024;

  // Over the given descriptors (OpenTerminalConsole uses 0 and 1); enters raw mode when `input`
  // is a terminal. The descriptors stay open when the console is destroyed.
  TerminalConsole(int input, int output);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // ConsoleDevice.
  Key NextKey() override;
  bool BreakPending() override;
  bool KeyReady() override { return !keys_.empty(); }
  // Reads the input while it waits, so that a break key ends the wait.
  bool WaitBeside(int descriptor, std::chrono::milliseconds limit) override;
  void DiscardInput() override;
  void Write(std::string_view cp866) override;
  void EraseBack(int count) override;
  void Clear() override;
  void AttachKeySource(KeySource* source) override;
  void Restore() override;

  // From now on the output is held until the console waits for a key, writes raw bytes, asks
  // the terminal or is restored, so that each screen update goes out in one write.
  void HoldOutputUntilWait() { holding_output_ = true; }
  // How long the console must have had nothing to do before the first wait's task runs.
  static constexpr std::chrono::milliseconds kFirstWaitQuiet{20};

  // Runs `task` once, when the console waits for a key and nothing has come for kFirstWaitQuiet,
  // after everything written before (the first prompt) is out: work that may follow the first
  // prompt but not delay it. Keys that come first are taken first.
  void RunAtFirstWait(std::function<void()> task) { first_wait_task_ = std::move(task); }

  bool InputIsTerminal() const { return input_is_terminal_; }
  bool OutputIsTerminal() const { return output_is_terminal_; }

  // TerminalChannel. The size comes from the output, or else the input, if either is a terminal.
  // Restore first waits for the answer to a question still open (or its time), so that no reply
  // reaches the shell.
  bool IsTerminal() const override { return input_is_terminal_ && output_is_terminal_; }
  std::optional<TerminalSize> Size() const override;
  void WriteRaw(std::string_view bytes) override;
  void Ask(std::string_view question, std::chrono::milliseconds timeout,
           std::function<bool(std::string_view reply)> is_last) override;
  std::vector<std::string> Answers() override;
  unsigned ScreenLostCount() const override { return screen_lost_count_; }
  void WriteNote(std::string_view cp866) override;
  bool SetRestoreSequence(std::string_view bytes) override;
  void SetTextHidden(bool hidden) override { text_hidden_ = hidden; }

  // The text written since the screen was last cleared, as sent (shown again after a stop).
  static constexpr std::size_t kMaximumScreenLog = 16 * 1024;
  // How long the way out after a break key still takes in the replies to an open question (a
  // round trip of most links), instead of its whole time.
  static constexpr std::chrono::milliseconds kBreakDrain{300};

 private:
  // Waits until a key may be there and reads what came; `wait` false looks without waiting.
  void WaitForInput(bool wait);
  // Reads what the input holds now (one read); false at its end.
  void ReadInput();
  void TakeDecodedKeys();
  // Moves the replies decoded so far to the open question, or drops them.
  void TakeReplies();
  // Reads the input until the open question is answered or its time (or `limit`) has passed;
  // with `until_break`, also until a break key comes.
  void AwaitAnswer(bool until_break,
                   std::optional<std::chrono::steady_clock::time_point> limit = std::nullopt);
  // After a stop: raw mode again, and the text screen shown again unless hidden.
  void TakeTerminalAgain();
  // UTF-8 in the terminal's character set.
  std::string ForTerminal(std::string out);
  // Keeps what the text screen shows for TakeTerminalAgain.
  void LogScreen(std::string_view bytes);
  // The output is gone: the program ends with exit code 1, saying so on standard error.
  [[noreturn]] void OutputLost(int error);
  // Counts the break keys among those queued from `first` on.
  void CountBreaks(std::size_t first);
  // Polls `watched` beside the break descriptor and, while the type-ahead has room, the input,
  // taking what came on those two; returns what poll returned, with `watched`'s events.
  int PollBesideInput(pollfd& watched, int timeout_ms);
  // Writes the bytes, or holds them while the output is held.
  void WriteAll(std::string_view bytes);
  // Writes what is held.
  void Flush();
  void WriteOut(std::string_view bytes);
  int Columns();

  int input_;
  int output_;
  // What the output is written through: where it is a terminal, a descriptor of its own that
  // does not wait, so that a terminal that has stopped reading does not keep the break key from
  // being read.
  int write_descriptor_;
  int own_write_descriptor_ = -1;  // that descriptor, when it was opened here
  bool input_is_terminal_ = false;
  termios raw_settings_{};  // the input's settings in raw mode, while it is a terminal
  bool restored_ = false;    // Restore has given the terminal back
  bool output_is_terminal_ = false;
  bool input_ended_ = false;
  // When the pending bytes of a sequence are settled by a timeout.
  std::optional<std::chrono::steady_clock::time_point> sequence_deadline_;
  KeyDecoder decoder_;
  std::deque<Key> keys_;
  std::size_t breaks_queued_ = 0;  // break keys in keys_
  // A break has come (the program is on its way out): a terminal that does not read gets only
  // a short time for each write.
  bool break_seen_ = false;
  bool break_taken_ = false;  // a break key has been given or found pending: the program ends
  // A write on the way out has been given up: later ones get no time at all.
  bool output_stalled_ = false;
  std::chrono::steady_clock::time_point last_look_{};
  KeySource* key_source_ = nullptr;
  // The cursor's column as the output left it; equal to the width while a wrap is pending (a
  // character has been written into the last column and the next one goes to the next line).
  int column_ = 0;
  int columns_ = 80;
  unsigned width_generation_ = 0;   // the size generation that columns_ was read at
  unsigned report_generation_ = 0;  // the one last reported by NextKey (kResized)
  bool line_feed_returns_ = false;  // the terminal's output processing turns LF into CR LF
  bool text_hidden_ = false;
  // Nothing has been written since the screen was last cleared, so clearing it again is left out.
  bool screen_blank_ = false;
  bool holding_output_ = false;
  std::string held_output_;
  std::function<void()> first_wait_task_;
  // The question asked of the terminal whose replies are awaited.
  struct Question {
    std::chrono::steady_clock::time_point deadline;
    std::function<bool(std::string_view)> is_last;
    std::vector<std::string> replies;
    bool answered = false;
  };
  std::optional<Question> question_;
  std::unique_ptr<TerminalCharset> charset_;
  unsigned continue_generation_ = 0;  // the ContinueGeneration last taken
  unsigned screen_lost_count_ = 0;
  std::string screen_log_;
  bool output_lost_ = false;
};

}  // namespace grating
