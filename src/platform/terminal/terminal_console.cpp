// SPDX-License-Identifier: MIT
// The terminal console is a pipeline of parts that know nothing of each other: the mode (raw,
// and given back), the input (which owns what came: keys, replies, the break key, the end of the
// input, a lost output), the queries (a matcher fed the replies), and the output (handed a wait
// for room). The console below moves what each gives to the next, on the clock it is handed, and
// ends the program at one place where the output cannot be written.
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
// the crash signals excepted. A normal end (EndProgram, exit) restores the terminal too. Standard
// input that is not a terminal is read as keys too; texts are written, and typed text read, in
// the character set that the locale names (UTF-8 where it names none).
#include "platform/terminal/terminal_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/program_end/program_end.h"
#include "platform/terminal/internal/terminal_input.h"
#include "platform/terminal/internal/terminal_mode.h"
#include "platform/terminal/internal/terminal_output.h"
#include "platform/terminal/internal/terminal_queries.h"
#include "platform/terminal/internal/terminal_restore.h"
#include "platform/terminal/terminal_charset.h"

namespace grating {
namespace {

static_assert(TerminalConsole::kMaximumTypeAhead == TerminalInput::kMaximumTypeAhead);
static_assert(TerminalConsole::kFirstWaitQuiet == TerminalInput::kFirstWaitQuiet);

// The terminal console's one way out of the program: the output cannot be written. `line` says
// so on standard error (unless that is the output itself); the program ends with exit code 1.
[[noreturn]] void EndForUnwritableOutput(int output, std::string_view line) {
  if (output != STDERR_FILENO) {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  }
  EndProgram(1);
}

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
  EndForUnwritableOutput(STDOUT_FILENO, line);
}

std::unique_ptr<TerminalCharset> CharsetFor(const TerminalMode& mode) {
  if (!mode.InputIsTerminal() && !mode.OutputIsTerminal()) return nullptr;
  return TerminalCharset::FromLocale();
}

// How long the way out after a break key still takes in the replies to an open question (a
// round trip of most links), instead of its whole time.
constexpr std::chrono::milliseconds kBreakDrain{300};

// What an answer is awaited until: its last reply or its time, or also a break key.
enum class AnswerWait : std::uint8_t { kUntilAnswered, kUntilAnsweredOrBreak };

class PipelineConsole final : public TerminalConsole {
 public:
  PipelineConsole(int input, int output, std::chrono::milliseconds sequence_timeout,
                  TerminalClock& clock, TerminalSignals& signals)
      : clock_(clock),
        signals_(signals),
        mode_(input, output),
        charset_(CharsetFor(mode_)),
        input_(input, mode_.InputIsTerminal(), charset_.get(), clock, signals, sequence_timeout),
        output_(output, mode_, charset_.get(), clock, signals,
                RoomWait{[this] { return input_.Break() == BreakState::kComing; },
                         [this](pollfd& watched, std::optional<TerminalClock::TimePoint> until) {
                           input_.PollBeside(watched, until);
                         }}) {
    signals_.MarkSizeChanged();
    report_generation_ = signals_.SizeGeneration();
    continue_generation_ = signals_.ContinueGeneration();
  }
  ~PipelineConsole() override { Restore(); }

  // ConsoleDevice.
  Key NextKey() override;
  // Also sees a pipe whose reader has gone, as a wait for a key does.
  bool BreakPending() override;
  bool KeyReady() override { return input_.KeyReady(); }
  // Reads the input while it waits, so that a break key ends the wait.
  bool WaitBeside(int descriptor, std::chrono::milliseconds limit) override {
    Sent(output_.Flush());
    const bool ready = input_.WaitBeside(descriptor, limit);
    FeedReplies();
    return ready;
  }
  void DiscardInput() override {
    input_.Discard(queries_.IsOpen() ? QuestionOpen::kYes : QuestionOpen::kNo);
    FeedReplies();
  }
  void Write(std::string_view cp866) override { Sent(output_.Write(cp866)); }
  void EraseBack(int count) override { Sent(output_.EraseBack(count)); }
  void Clear() override { Sent(output_.Clear()); }
  void AttachKeySource(KeySource* source) override { input_.AttachKeySource(source); }
  void Restore() override;

  // TerminalConsole.
  void HoldOutputUntilWait() override { output_.HoldUntilFlush(); }
  void RunAtFirstWait(std::function<void()> task) override {
    input_.RunAtFirstWait(std::move(task));
  }
  bool InputIsTerminal() const override { return mode_.InputIsTerminal(); }
  bool OutputIsTerminal() const override { return mode_.OutputIsTerminal(); }

  // TerminalChannel. Restore first waits for the answer to a question still open (or its
  // time), so that no reply reaches the shell.
  bool IsTerminal() const override { return InputIsTerminal() && OutputIsTerminal(); }
  std::optional<TerminalSize> Size() const override { return mode_.Size(); }
  void WriteRaw(std::string_view bytes) override {
    Sent(output_.WriteRaw(bytes));
    FeedReplies();
  }
  void Ask(std::string_view question, std::chrono::milliseconds timeout,
           std::function<bool(std::string_view reply)> is_last) override;
  std::vector<std::string> Answers() override;
  unsigned ScreenLostCount() const override { return screen_lost_count_; }
  void WriteNote(std::string_view cp866) override {
    Sent(output_.WriteNote(cp866));
    FeedReplies();
  }
  bool SetRestoreSequence(std::string_view bytes) override {
    return SetTerminalRestoreSequence(bytes);
  }
  void SetConsoleText(ConsoleText text) override { output_.SetConsoleText(text); }

 private:
  // Writes what is held, then waits until a key may be there (not at all where one already is)
  // and reads what came.
  void WaitForKey();
  // The replies the input has read go to the matcher.
  void FeedReplies();
  // Reads the input until the open question is answered or its time (or `limit`) has passed.
  void AwaitAnswer(AnswerWait how, std::optional<TerminalClock::TimePoint> limit = std::nullopt);
  std::optional<TerminalClock::TimePoint> ReplyDue() const {
    return queries_.ReplyDueBy(clock_.Now());
  }
  // Where the output is lost, the program ends here.
  void Sent(OutputStatus status) {
    if (status == OutputStatus::kLost) EndForLostOutput(output_.LostError());
  }
  void Came(const InputState& state) {
    FeedReplies();
    if (state.output_lost) EndForLostOutput(EPIPE);
  }
  [[noreturn]] void EndForLostOutput(int error) {
    EndForUnwritableOutput(output_.Descriptor(), output_.LostLine(error));
  }

  TerminalClock& clock_;
  TerminalSignals& signals_;
  // In the order they are made: the wake descriptor and raw mode come first.
  TerminalMode mode_;
  std::unique_ptr<TerminalCharset> charset_;
  TerminalQueries queries_;
  TerminalInput input_;
  TerminalOutput output_;
  unsigned report_generation_ = 0;    // the size generation last reported by NextKey (kResized)
  unsigned continue_generation_ = 0;  // the continue generation last taken
  unsigned screen_lost_count_ = 0;
};

void PipelineConsole::Restore() {
  Sent(output_.Flush());
  if (mode_.Restored()) {
    queries_.Forget();
  } else {
    // Left by the break key, the program ends promptly: what comes meanwhile is dropped.
    if (queries_.IsOpen()) {
      const bool on_break = input_.Break() != BreakState::kNone;
      AwaitAnswer(AnswerWait::kUntilAnswered,
                  on_break ? std::optional(clock_.Now() + kBreakDrain) : std::nullopt);
    }
    queries_.Forget();
  }
  mode_.Restore();
}

Key PipelineConsole::NextKey() {
  for (;;) {
    if (const std::optional<Key> key = input_.TakeKey()) return *key;
    if (const unsigned generation = signals_.ContinueGeneration();
        generation != continue_generation_) {
      // After a stop: raw mode again, and the text screen shown again unless hidden.
      continue_generation_ = generation;
      mode_.TakeAgain();
      ++screen_lost_count_;
      Sent(output_.ShowScreenAgain());
      return kResizedKey;
    }
    if (const unsigned generation = signals_.SizeGeneration(); generation != report_generation_) {
      report_generation_ = generation;
      return kResizedKey;
    }
    WaitForKey();
  }
}

void PipelineConsole::WaitForKey() {
  // What is held goes out before the console waits: each screen update in one write. While a
  // slow terminal takes it, the keys are read; what came then is taken without a wait for more.
  Sent(output_.Flush());
  FeedReplies();
  const InputState state = input_.State();
  const bool wait = !state.key_ready && state.break_state != BreakState::kComing && !state.ended;
  Came(input_.Wait(wait ? InputWait::kUntilSomething : InputWait::kLookOnly,
                   output_.WatchedWhileWaiting(), ReplyDue()));
}

bool PipelineConsole::BreakPending() {
  const InputState state = input_.LookForBreak(output_.WatchedWhileWaiting(), ReplyDue());
  Came(state);
  return state.break_state == BreakState::kComing;
}

void PipelineConsole::FeedReplies() {
  for (TerminalReply& reply : input_.TakeReplies()) {
    queries_.Take(std::move(reply.text), reply.came);
  }
}

void PipelineConsole::Ask(std::string_view question, std::chrono::milliseconds timeout,
                          std::function<bool(std::string_view reply)> is_last) {
  queries_.Leave();
  if (!IsTerminal() || input_.Ended()) return;
  FeedReplies();  // with no question open, the replies to an earlier one are dropped
  Sent(output_.WriteRaw(question));
  FeedReplies();
  queries_.Open(clock_.Now() + timeout, std::move(is_last));
}

void PipelineConsole::AwaitAnswer(AnswerWait how,
                                  std::optional<TerminalClock::TimePoint> limit) {
  const auto until = [&] {
    return limit ? std::min(*limit, queries_.Deadline()) : queries_.Deadline();
  };
  while (queries_.Awaiting() && !input_.Ended() && clock_.Now() < until() &&
         !(how == AnswerWait::kUntilAnsweredOrBreak &&
           input_.Break() == BreakState::kComing)) {
    input_.AwaitInput(until());
    FeedReplies();
  }
}

std::vector<std::string> PipelineConsole::Answers() {
  if (!queries_.IsOpen()) return {};
  AwaitAnswer(AnswerWait::kUntilAnsweredOrBreak);
  std::vector<std::string> replies = queries_.TakeAnswers();
  // Left by a break key, the question stays open for the way out.
  if (queries_.Answered() || input_.Ended() || clock_.Now() >= queries_.Deadline()) {
    queries_.Leave();
  }
  return replies;
}

}  // namespace

std::unique_ptr<TerminalConsole> OpenTerminalConsole() {
  OpenClosedStandardDescriptors();
  InstallSignalHandlers();
  auto console = MakeTerminalConsole(STDIN_FILENO, STDOUT_FILENO);
  console->HoldOutputUntilWait();
  return console;
}

std::unique_ptr<TerminalConsole> MakeTerminalConsole(int input, int output,
                                                     TerminalConsoleOptions options) {
  TerminalClock& clock = options.clock != nullptr ? *options.clock : WallTerminalClock();
  return std::make_unique<PipelineConsole>(input, output, options.sequence_timeout, clock,
                                           ProcessSignals());
}

}  // namespace grating
