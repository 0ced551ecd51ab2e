// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "platform/console/key.h"
#include "platform/console/key_source.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_charset.h"

struct pollfd;

namespace grating {

// Where the terminal's replies go that the decoder takes out of the input: the open question.
class ReplyTaker {
 public:
  virtual ~ReplyTaker() = default;
  // One whole reply, from its ESC to its final byte.
  virtual void TakeReply(std::string reply) = 0;
  // Until when the rest of a reply that has begun is waited for, beyond the sequence timeout;
  // nothing when no reply is awaited.
  virtual std::optional<std::chrono::steady_clock::time_point> ReplyDueBy() const = 0;
};

// The keyboard side of the terminal console: the input read as it comes (in the terminal's
// character set), decoded into keys and queued, the break key counted among them, the keys of an
// attached key source taken beside them, and the terminal's replies handed to the reply taker.
class TerminalInput {
 public:
  using Clock = std::chrono::steady_clock;

  // `charset` (which may be null: UTF-8) and `replies` outlive the input; `is_terminal` says
  // that what is typed ahead can be dropped from the terminal too.
  TerminalInput(int input, bool is_terminal, TerminalCharset* charset, ReplyTaker& replies,
                std::chrono::milliseconds sequence_timeout);
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

  // The next queued key, else the break key's signal, else the end of the input; nothing when
  // the caller must wait (WaitForKeys).
  std::optional<Key> TakeKey();
  bool KeyReady() const { return !keys_.empty(); }
  // Looks at the input for a break key (at most every kTypeAheadLookInterval while keys are
  // queued) without waiting; `watched_output` is watched as by WaitForKeys, and `output_lost`
  // set when it has an error.
  bool BreakPending(int watched_output, bool& output_lost);
  // A break key is queued or its signal has come.
  bool BreakCame() const;
  // A break key has been given, found pending, or is on its way: the program ends.
  bool BreakTakenOrComing() const;
  bool Ended() const { return input_ended_; }

  // Waits until a key may be there and reads what came; `wait` false looks without waiting.
  // `watched_output`, unless -1, is watched for an error (a pipe whose reader has gone): true,
  // with nothing read, when it has one.
  bool WaitForKeys(bool wait, int watched_output);
  // Polls `watched` beside the break descriptor and, while the type-ahead has room, the input,
  // taking what came on those two; returns what poll returned, with `watched`'s events.
  int PollBeside(pollfd& watched, int timeout_ms);
  // Waits until `descriptor` is readable (true), or `limit` has passed or a break key comes.
  bool WaitBeside(int descriptor, std::chrono::milliseconds limit);
  // Waits up to `timeout_ms` for the input (or the break's signal) and reads what came.
  void AwaitInput(int timeout_ms);
  // Drops the keys typed ahead; replies that have come to an open question are taken first.
  void Discard(bool question_open);
  // The replies decoded so far go to the reply taker.
  void TakeReplies();

  void AttachKeySource(KeySource* source) { key_source_ = source; }
  void RunAtFirstWait(std::function<void()> task) { first_wait_task_ = std::move(task); }

  // While keys are queued, the input is looked at again for a break key at most this often, and
  // not at all while this many keys are queued: a long paste costs time in proportion to its
  // length, and a break key typed after it is still seen within a few milliseconds.
  static constexpr std::chrono::milliseconds kTypeAheadLookInterval{1};
  static constexpr std::size_t kMaximumTypeAhead = 64 * 1024;
  // How long the console must have had nothing to do before the first wait's task runs.
  static constexpr std::chrono::milliseconds kFirstWaitQuiet{20};
  // How long the rest of an awaited reply that has begun may take after the last bytes came (a
  // slow link may deliver a reply in pieces); then it is settled, and what was typed meanwhile
  // is read as keys.
  static constexpr std::chrono::milliseconds kReplyPause{500};

 private:
  // Reads what the input holds now (one read); at its end, marks it ended.
  void ReadInput();
  void TakeDecodedKeys();
  // Counts the break keys among those queued from `first` on.
  void CountBreaks(std::size_t first);

  int input_;
  bool is_terminal_;
  TerminalCharset* charset_;
  ReplyTaker& replies_;
  std::chrono::milliseconds sequence_timeout_;
  bool input_ended_ = false;
  // When the pending bytes of a sequence are settled by a timeout.
  std::optional<Clock::time_point> sequence_deadline_;
  Clock::time_point last_read_{};  // when bytes last came
  KeyDecoder decoder_;
  std::deque<Key> keys_;
  std::size_t breaks_queued_ = 0;  // break keys in keys_
  bool break_taken_ = false;       // a break key has been given or found pending
  Clock::time_point last_look_{};
  KeySource* key_source_ = nullptr;
  std::function<void()> first_wait_task_;
};

// The milliseconds left until `deadline`, for poll: 0 when it has passed, at most a minute.
int MillisecondsUntil(std::chrono::steady_clock::time_point deadline);

}  // namespace grating
