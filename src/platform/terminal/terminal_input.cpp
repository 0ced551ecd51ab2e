// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_input.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/terminal/terminal_restore.h"

namespace grating {

// Rounds up, so that for a deadline within a minute poll does not wake early: 1.2 ms left gives 2.
// A deadline already past gives 0, and one further off than a minute gives 60000.
int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
}

TerminalInput::TerminalInput(int input, bool is_terminal, TerminalCharset* charset,
                             ReplyTaker& replies, std::chrono::milliseconds sequence_timeout)
    : input_(input),
      is_terminal_(is_terminal),
      charset_(charset),
      replies_(replies),
      sequence_timeout_(sequence_timeout) {}

// Queued keys go first, then an interrupt from outside, then the end of the input, so that
// everything typed is handed out before the end is reported.
std::optional<Key> TerminalInput::TakeKey() {
  if (!keys_.empty()) {
    const Key key = keys_.front();
    keys_.pop_front();
    if (key.kind == Key::Kind::kBreak) {
      // breaks_queued_ is the number of break keys in keys_ and must fall with each one taken, or
      // BreakCame would go on reporting it.
      --breaks_queued_;
      break_taken_ = true;
    }
    return key;
  }
  if (InterruptRequested()) {
    break_taken_ = true;
    return kBreakKey;
  }
  if (input_ended_) return kEndOfInputKey;
  return std::nullopt;
}

// With no keys queued each call polls; with some queued, at most one per kTypeAheadLookInterval;
// with kMaximumTypeAhead queued, none. Without a poll output_lost keeps the caller's value.
bool TerminalInput::BreakPending(int watched_output, bool& output_lost) {
  const Clock::time_point now = Clock::now();
  if (keys_.empty() ||
      (keys_.size() < kMaximumTypeAhead && now - last_look_ >= kTypeAheadLookInterval)) {
    last_look_ = now;
    output_lost = WaitForKeys(false, watched_output);
  }
  // A break seen here counts as taken although its key is still queued, so BreakTakenOrComing
  // stays true even after Discard drops that key.
  break_taken_ = break_taken_ || BreakCame();
  return BreakCame();
}

bool TerminalInput::BreakCame() const { return InterruptRequested() || breaks_queued_ > 0; }

bool TerminalInput::BreakTakenOrComing() const { return break_taken_ || BreakCame(); }

bool TerminalInput::WaitBeside(int descriptor, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    if (BreakCame()) return false;
    pollfd watched{descriptor, POLLIN, 0};
    // Typed keys, a wake-up or a signal may also end this poll; the loop then goes on with the
    // time that is left.
    const int ready = PollBeside(watched, MillisecondsUntil(deadline));
    if (ready > 0 && watched.revents != 0) return true;
    if (ready == 0 || Clock::now() >= deadline) return false;
  }
}

void TerminalInput::Discard(bool question_open) {
  // The replies that have come are taken first: they may end the question.
  for (pollfd input{input_, POLLIN, 0}; question_open && !input_ended_ && ::poll(&input, 1, 0) > 0;)
    ReadInput();
  // The queue and its break count are emptied together. The decoder forgets its pending bytes too,
  // so its deadline goes with them.
  keys_.clear();
  breaks_queued_ = 0;
  decoder_.Clear();
  sequence_deadline_.reset();
  if (is_terminal_) ::tcflush(input_, TCIFLUSH);
}

// Makes one pass and returns true only where the watched output reports an error, not where keys
// came. False may also mean a signal or a finished task, so the caller checks the state and calls
// again.
bool TerminalInput::WaitForKeys(bool wait, int watched_output) {
  pollfd descriptors[4];
  nfds_t count = 0;
  int input_index = -1;
  int wake_index = -1;
  int source_index = -1;
  int output_index = -1;
  // A pipe whose reader has gone is seen while the program waits, not only at its next write.
  if (watched_output >= 0) {
    // No events are asked for: poll reports POLLERR regardless, while POLLOUT would wake it at
    // once whenever there is room.
    descriptors[count] = {watched_output, 0, 0};
    output_index = static_cast<int>(count++);
  }
  // An ended input would be ready at every poll, and the wait would never sleep.
  if (!input_ended_) {
    descriptors[count] = {input_, POLLIN, 0};
    input_index = static_cast<int>(count++);
  }
  if (const int interrupt = InterruptDescriptor(); interrupt >= 0) {
    descriptors[count] = {interrupt, POLLIN, 0};
    wake_index = static_cast<int>(count++);
  }
  const int source_descriptor = key_source_ != nullptr ? key_source_->WaitDescriptor() : -1;
  if (source_descriptor >= 0) {
    descriptors[count] = {source_descriptor, POLLIN, 0};
    source_index = static_cast<int>(count++);
  }

  int timeout_ms = wait ? -1 : 0;
  if (wait && sequence_deadline_) timeout_ms = MillisecondsUntil(*sequence_deadline_);
  // The first wait's task waits its turn until the console has had nothing to do for a moment,
  // so that the terminal shows what came before it first.
  const bool task_due = wait && first_wait_task_;
  const int quiet_ms = static_cast<int>(kFirstWaitQuiet.count());
  // With kFirstWaitQuiet at 20 ms, an endless wait or a sequence deadline 50 ms away is shortened
  // to 20.
  if (task_due && (timeout_ms < 0 || timeout_ms > quiet_ms)) timeout_ms = quiet_ms;

  const int ready = ::poll(descriptors, count, timeout_ms);
  if (ready < 0) return false;  // a signal: the caller looks again
  // The member is emptied before the task is called, so a wait inside the task cannot start it a
  // second time.
  if (ready == 0 && task_due) {
    // The task may read keys itself (waiting on something, watching for the break key): the
    // caller looks at them before it waits again.
    std::exchange(first_wait_task_, nullptr)();
    return false;
  }
  if (output_index >= 0 && (descriptors[output_index].revents & POLLERR) != 0) return true;
  if (wake_index >= 0 && descriptors[wake_index].revents != 0) DrainInterruptDescriptor();
  if (input_index >= 0 && descriptors[input_index].revents != 0) ReadInput();
  // A source without a descriptor cannot wake the poll, so it is asked on each pass that gets this
  // far.
  if (key_source_ != nullptr &&
      (source_descriptor < 0 || descriptors[source_index].revents != 0)) {
    const std::size_t first = keys_.size();
    key_source_->TakeKeys(keys_);
    CountBreaks(first);
  }
  // Checked after the read above, which moves the deadline on when it leaves bytes pending: bytes
  // that have just come get their full time.
  if (sequence_deadline_ && Clock::now() >= *sequence_deadline_) {
    if (decoder_.InsideReply()) {
      // The extension ends at the earlier of the reply's due time and kReplyPause after the last
      // read. If nothing more comes by then, the next check falls through to Timeout.
      if (const std::optional<Clock::time_point> due = replies_.ReplyDueBy()) {
        // The rest of an awaited reply may still be on its way, a short time after the last
        // bytes came.
        const Clock::time_point until = std::min(*due, last_read_ + kReplyPause);
        if (Clock::now() < until) {
          sequence_deadline_ = until;
          return false;
        }
      }
    }
    decoder_.Timeout();
    sequence_deadline_.reset();
    TakeDecodedKeys();
    TakeReplies();
  }
  return false;
}

void TerminalInput::ReadInput() {
  char bytes[4096];
  const ssize_t got = ::read(input_, bytes, sizeof bytes);
  if (got > 0) {
    last_read_ = Clock::now();
    const std::string_view typed(bytes, static_cast<std::size_t>(got));
    // A character cut at the end of the read waits inside the charset, not the decoder, so by
    // itself it sets no deadline.
    if (charset_ != nullptr) {
      decoder_.Feed(charset_->ToUtf8(typed));
    } else {
      decoder_.Feed(typed);
    }
    if (decoder_.Pending()) {
      // Each read starts the time anew: with a timeout of 50 ms, pieces read at 0 and 40 ms expire
      // at 90.
      sequence_deadline_ = Clock::now() + sequence_timeout_;
    } else {
      sequence_deadline_.reset();
    }
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    // The end of a pipe or file, a hung-up terminal, a closed descriptor.
    input_ended_ = true;
    // Nothing more can complete the pending bytes. A final lone ESC becomes a key here and is
    // queued, so TakeKey returns it before the end of the input.
    decoder_.Timeout();
    sequence_deadline_.reset();
  }
  TakeDecodedKeys();
  TakeReplies();
}

void TerminalInput::TakeReplies() {
  for (std::string& reply : decoder_.TakeReplies()) replies_.TakeReply(std::move(reply));
}

void TerminalInput::TakeDecodedKeys() {
  std::deque<Key>& decoded = decoder_.keys();
  const std::size_t first = keys_.size();
  keys_.insert(keys_.end(), decoded.begin(), decoded.end());
  decoded.clear();
  CountBreaks(first);
}

// Counts only the keys from `first` on: with three queued and two added, `first` is 3 and the
// earlier three are not counted again.
void TerminalInput::CountBreaks(std::size_t first) {
  breaks_queued_ += static_cast<std::size_t>(
      std::count_if(keys_.begin() + static_cast<std::ptrdiff_t>(first), keys_.end(),
                    [](const Key& key) { return key.kind == Key::Kind::kBreak; }));
}

// Returns poll's own result, which also counts the input and the wake descriptor; whether
// `watched` itself is ready shows only in its revents.
int TerminalInput::PollBeside(pollfd& watched, int timeout_ms) {
  pollfd descriptors[3];
  nfds_t count = 0;
  descriptors[count++] = watched;
  const int interrupt = InterruptDescriptor();
  if (interrupt >= 0) descriptors[count++] = {interrupt, POLLIN, 0};
  // Keys beyond the type-ahead stay unread; a break behind them is seen once they are taken.
  const bool read_input = !input_ended_ && keys_.size() < kMaximumTypeAhead;
  if (read_input) descriptors[count++] = {input_, POLLIN, 0};
  const int ready = ::poll(descriptors, count, timeout_ms);
  if (ready > 0) {
    if (interrupt >= 0 && descriptors[1].revents != 0) DrainInterruptDescriptor();
    // The input is added last, so it is at count - 1 whether or not there is a wake descriptor.
    if (read_input && descriptors[count - 1].revents != 0) ReadInput();
  }
  watched.revents = descriptors[0].revents;
  return ready;
}

// Reads whatever the type-ahead's size, unlike PollBeside, so that a reply behind many typed keys
// is still reached.
void TerminalInput::AwaitInput(int timeout_ms) {
  pollfd descriptors[2] = {{input_, POLLIN, 0}, {InterruptDescriptor(), POLLIN, 0}};
  const nfds_t count = descriptors[1].fd >= 0 ? 2 : 1;
  if (::poll(descriptors, count, timeout_ms) <= 0) return;
  if (count == 2 && descriptors[1].revents != 0) DrainInterruptDescriptor();
  if (descriptors[0].revents != 0) ReadInput();
}

}  // namespace grating
