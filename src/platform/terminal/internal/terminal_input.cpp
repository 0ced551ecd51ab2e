// SPDX-License-Identifier: MIT
#include "platform/terminal/internal/terminal_input.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace grating {

TerminalInput::TerminalInput(int input, bool is_terminal, TerminalCharset* charset,
                             TerminalClock& clock, TerminalSignals& signals,
                             std::chrono::milliseconds sequence_timeout)
    : input_(input),
      is_terminal_(is_terminal),
      charset_(charset),
      clock_(clock),
      signals_(signals),
      sequence_timeout_(sequence_timeout) {}

std::optional<Key> TerminalInput::TakeKey() {
  if (!keys_.empty()) {
    const Key key = keys_.front();
    keys_.pop_front();
    if (key.kind == Key::Kind::kBreak) {
      --breaks_queued_;
      break_taken_ = true;
    }
    return key;
  }
  if (signals_.BreakSignalled()) {
    break_taken_ = true;
    return kBreakKey;
  }
  if (input_ended_) return kEndOfInputKey;
  return std::nullopt;
}

std::vector<TerminalReply> TerminalInput::TakeReplies() { return std::exchange(replies_, {}); }

BreakState TerminalInput::Break() const {
  if (signals_.BreakSignalled() || breaks_queued_ > 0) return BreakState::kComing;
  return break_taken_ ? BreakState::kTaken : BreakState::kNone;
}

InputState TerminalInput::State() const {
  return {!keys_.empty(), Break(), input_ended_, output_lost_};
}

InputState TerminalInput::LookForBreak(int watched_output, std::optional<TimePoint> reply_due) {
  const TimePoint now = clock_.Now();
  if (keys_.empty() ||
      (keys_.size() < kMaximumTypeAhead && now - last_look_ >= kTypeAheadLookInterval)) {
    last_look_ = now;
    Wait(InputWait::kLookOnly, watched_output, reply_due);
  }
  break_taken_ = break_taken_ || Break() == BreakState::kComing;
  return State();
}

bool TerminalInput::WaitBeside(int descriptor, std::chrono::milliseconds limit) {
  const TimePoint deadline = clock_.Now() + limit;
  for (;;) {
    if (Break() == BreakState::kComing) return false;
    pollfd watched{descriptor, POLLIN, 0};
    const int ready = PollBeside(watched, deadline);
    if (ready > 0 && watched.revents != 0) return true;
    if (ready == 0 || clock_.Now() >= deadline) return false;
  }
}

void TerminalInput::Discard(QuestionOpen question) {
  // The replies that have come are read first: they may end the question.
  if (question == QuestionOpen::kYes) {
    for (pollfd input{input_, POLLIN, 0};
         !input_ended_ && clock_.Poll(&input, 1, clock_.Now()) > 0;) {
      ReadInput();
    }
  }
  keys_.clear();
  breaks_queued_ = 0;
  decoder_.Clear();
  sequence_deadline_.reset();
  if (is_terminal_) ::tcflush(input_, TCIFLUSH);
}

InputState TerminalInput::Wait(InputWait how, int watched_output,
                               std::optional<TimePoint> reply_due) {
  pollfd descriptors[4];
  std::size_t count = 0;
  int input_index = -1;
  int wake_index = -1;
  int source_index = -1;
  int output_index = -1;
  // A pipe whose reader has gone is seen while the program waits, not only at its next write.
  if (watched_output >= 0) {
    descriptors[count] = {watched_output, 0, 0};
    output_index = static_cast<int>(count++);
  }
  if (!input_ended_) {
    descriptors[count] = {input_, POLLIN, 0};
    input_index = static_cast<int>(count++);
  }
  if (const int wake = signals_.WakeDescriptor(); wake >= 0) {
    descriptors[count] = {wake, POLLIN, 0};
    wake_index = static_cast<int>(count++);
  }
  const int source_descriptor = key_source_ != nullptr ? key_source_->WaitDescriptor() : -1;
  if (source_descriptor >= 0) {
    descriptors[count] = {source_descriptor, POLLIN, 0};
    source_index = static_cast<int>(count++);
  }

  const bool wait = how == InputWait::kUntilSomething;
  const TimePoint now = clock_.Now();
  std::optional<TimePoint> deadline = now;
  if (wait) deadline = sequence_deadline_;
  // The first wait's task waits its turn until the console has had nothing to do for a moment,
  // so that the terminal shows what came before it first.
  const bool task_due = wait && first_wait_task_;
  if (task_due && (!deadline || *deadline > now + kFirstWaitQuiet)) {
    deadline = now + kFirstWaitQuiet;
  }

  const int ready = clock_.Poll(descriptors, count, deadline);
  if (ready < 0) return State();  // a signal: the caller looks again
  if (ready == 0 && task_due) {
    // The task may read keys itself (waiting on something, watching for the break key): the
    // caller looks at them before it waits again.
    std::exchange(first_wait_task_, nullptr)();
    return State();
  }
  if (output_index >= 0 && (descriptors[output_index].revents & POLLERR) != 0) {
    output_lost_ = true;
    return State();
  }
  if (wake_index >= 0 && descriptors[wake_index].revents != 0) signals_.DrainWake();
  if (input_index >= 0 && descriptors[input_index].revents != 0) ReadInput();
  if (key_source_ != nullptr &&
      (source_descriptor < 0 || descriptors[source_index].revents != 0)) {
    const std::size_t first = keys_.size();
    key_source_->TakeKeys(keys_);
    CountBreaks(first);
  }
  if (sequence_deadline_ && clock_.Now() >= *sequence_deadline_) {
    if (decoder_.InsideReply() && reply_due && clock_.Now() < *reply_due) {
      // The rest of an awaited reply may still be on its way, a short time after the last
      // bytes came (a slow link delivers a reply in pieces).
      const TimePoint until = std::min(*reply_due, last_read_ + kReplyPause);
      if (clock_.Now() < until) {
        sequence_deadline_ = until;
        return State();
      }
    }
    decoder_.Timeout();
    sequence_deadline_.reset();
    TakeDecoded();
  }
  return State();
}

void TerminalInput::ReadInput() {
  char bytes[4096];
  const ssize_t got = ::read(input_, bytes, sizeof bytes);
  if (got > 0) {
    last_read_ = clock_.Now();
    const std::string_view typed(bytes, static_cast<std::size_t>(got));
    if (charset_ != nullptr) {
      decoder_.Feed(charset_->ToUtf8(typed));
    } else {
      decoder_.Feed(typed);
    }
    if (decoder_.Pending()) {
      sequence_deadline_ = clock_.Now() + sequence_timeout_;
    } else {
      sequence_deadline_.reset();
    }
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    // The end of a pipe or file, a hung-up terminal, a closed descriptor.
    input_ended_ = true;
    decoder_.Timeout();
    sequence_deadline_.reset();
  }
  TakeDecoded();
}

void TerminalInput::TakeDecoded() {
  std::deque<Key>& decoded = decoder_.keys();
  const std::size_t first = keys_.size();
  keys_.insert(keys_.end(), decoded.begin(), decoded.end());
  decoded.clear();
  CountBreaks(first);
  for (std::string& reply : decoder_.TakeReplies()) {
    replies_.push_back({std::move(reply), clock_.Now()});
  }
}

void TerminalInput::CountBreaks(std::size_t first) {
  breaks_queued_ += static_cast<std::size_t>(
      std::count_if(keys_.begin() + static_cast<std::ptrdiff_t>(first), keys_.end(),
                    [](const Key& key) { return key.kind == Key::Kind::kBreak; }));
}

int TerminalInput::PollBeside(pollfd& watched, std::optional<TimePoint> deadline) {
  pollfd descriptors[3];
  std::size_t count = 0;
  descriptors[count++] = watched;
  const int wake = signals_.WakeDescriptor();
  if (wake >= 0) descriptors[count++] = {wake, POLLIN, 0};
  // Keys beyond the type-ahead stay unread; a break behind them is seen once they are taken.
  const bool read_input = !input_ended_ && keys_.size() < kMaximumTypeAhead;
  if (read_input) descriptors[count++] = {input_, POLLIN, 0};
  const int ready = clock_.Poll(descriptors, count, deadline);
  if (ready > 0) {
    if (wake >= 0 && descriptors[1].revents != 0) signals_.DrainWake();
    if (read_input && descriptors[count - 1].revents != 0) ReadInput();
  }
  watched.revents = descriptors[0].revents;
  return ready;
}

void TerminalInput::AwaitInput(TimePoint deadline) {
  pollfd descriptors[2] = {{input_, POLLIN, 0}, {signals_.WakeDescriptor(), POLLIN, 0}};
  const std::size_t count = descriptors[1].fd >= 0 ? 2 : 1;
  if (clock_.Poll(descriptors, count, deadline) <= 0) return;
  if (count == 2 && descriptors[1].revents != 0) signals_.DrainWake();
  if (descriptors[0].revents != 0) ReadInput();
}

}  // namespace grating
