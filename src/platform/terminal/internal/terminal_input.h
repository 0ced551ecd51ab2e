// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/key.h"
#include "platform/console/key_source.h"
#include "platform/terminal/internal/terminal_restore.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_charset.h"
#include "platform/terminal/terminal_clock.h"

struct pollfd;

namespace grating {

// Whether a look at the input waits for something to come.
enum class InputWait : std::uint8_t { kLookOnly, kUntilSomething };

// Whether a question to the terminal is open, whose replies may lie in the input.
enum class QuestionOpen : std::uint8_t { kNo, kYes };

// Where the break key stands: none yet, given to the program (or found pending), or queued or
// signalled and not yet taken. Once there is one, the program is on its way out.
enum class BreakState : std::uint8_t { kNone, kTaken, kComing };

// One whole reply of the terminal, from its ESC to its final byte, and when it came.
struct TerminalReply {
  std::string text;
  TerminalClock::TimePoint came;
};

// What the input holds after a look or a wait.
struct InputState {
  bool key_ready = false;
  BreakState break_state = BreakState::kNone;
  bool ended = false;
  // The output watched beside the input has an error (a pipe whose reader has gone).
  bool output_lost = false;
};

// The keyboard side of the terminal console: the input read as it comes (in the terminal's
// character set), decoded into keys and the terminal's replies, both queued until taken.
class TerminalInput {
 public:
  using TimePoint = TerminalClock::TimePoint;

  // `charset` (null: UTF-8), `clock` and `signals` outlive the input; `is_terminal` says that
  // what is typed ahead can be dropped from the terminal too.
  TerminalInput(int input, bool is_terminal, TerminalCharset* charset, TerminalClock& clock,
                TerminalSignals& signals, std::chrono::milliseconds sequence_timeout);
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

  // The next queued key, else the break key's signal, else the end of the input; nothing when
  // the caller must wait.
  std::optional<Key> TakeKey();
  // The replies decoded so far, oldest first.
  std::vector<TerminalReply> TakeReplies();
  InputState State() const;
  bool KeyReady() const { return !keys_.empty(); }
  BreakState Break() const;
  bool Ended() const { return input_ended_; }

  // Reads what came, waiting for it or not; `watched_output` (unless -1) is watched for an
  // error. `reply_due` is until when the rest of a reply that has begun is awaited.
  InputState Wait(InputWait how, int watched_output, std::optional<TimePoint> reply_due);
  // Looks for a break key without waiting (at most every kTypeAheadLookInterval while keys are
  // queued); a break found counts as taken.
  InputState LookForBreak(int watched_output, std::optional<TimePoint> reply_due);
  // Polls `watched` beside the wake descriptor and, while the type-ahead has room, the input,
  // taking what came on those two; returns what poll returned, with `watched`'s events.
  int PollBeside(pollfd& watched, std::optional<TimePoint> deadline);
  // Waits until `descriptor` is readable (true), or `limit` has passed or a break key comes.
  bool WaitBeside(int descriptor, std::chrono::milliseconds limit);
  // Waits until `deadline` for the input (or a signal) and reads what came.
  void AwaitInput(TimePoint deadline);
  // Drops the keys typed ahead; with a question open, the replies that have come are read first.
  void Discard(QuestionOpen question);

  void AttachKeySource(KeySource* source) { key_source_ = source; }
  void RunAtFirstWait(std::function<void()> task) { first_wait_task_ = std::move(task); }

  // While keys are queued, the input is looked at again for a break key at most this often, and
  // not at all while this many keys are queued.
  static constexpr std::chrono::milliseconds kTypeAheadLookInterval{1};
  static constexpr std::size_t kMaximumTypeAhead = 64 * 1024;
  // How long the console must have had nothing to do before the first wait's task runs.
  static constexpr std::chrono::milliseconds kFirstWaitQuiet{20};
  // How long the rest of an awaited reply that has begun may take after the last bytes came.
  static constexpr std::chrono::milliseconds kReplyPause{500};

 private:
  // Reads what the input holds now (one read); at its end, marks it ended.
  void ReadInput();
  void TakeDecoded();
  // Counts the break keys among those queued from `first` on.
  void CountBreaks(std::size_t first);

  int input_;
  bool is_terminal_;
  TerminalCharset* charset_;
  TerminalClock& clock_;
  TerminalSignals& signals_;
  std::chrono::milliseconds sequence_timeout_;
  bool input_ended_ = false;
  bool output_lost_ = false;
  // When the pending bytes of a sequence are settled by a timeout.
  std::optional<TimePoint> sequence_deadline_;
  TimePoint last_read_{};  // when bytes last came
  KeyDecoder decoder_;
  std::deque<Key> keys_;
  std::vector<TerminalReply> replies_;
  std::size_t breaks_queued_ = 0;  // break keys in keys_
  bool break_taken_ = false;       // a break key has been given or found pending
  TimePoint last_look_{};
  KeySource* key_source_ = nullptr;
  std::function<void()> first_wait_task_;
};

}  // namespace grating
