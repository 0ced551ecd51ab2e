// SPDX-License-Identifier: MIT
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/terminal_clock.h"

namespace grating {

// The question open to the terminal and the replies that match it: fed the replies as they come,
// it tells which belong to the question, which to earlier ones answered late, and when it is done.
class TerminalQueries {
 public:
  using TimePoint = TerminalClock::TimePoint;
  using IsLast = std::function<bool(std::string_view reply)>;

  // A new question, open until `deadline`; the one before is left.
  void Open(TimePoint deadline, IsLast is_last);
  // Forgets the question; one left without its last reply owes it still.
  void Leave();
  // Forgets the question, owing nothing (the terminal has been given back).
  void Forget() { question_.reset(); }
  // One whole reply, from its ESC to its final byte, come at `now`.
  void Take(std::string reply, TimePoint now);
  // The replies that have come to the question so far, taken out.
  std::vector<std::string> TakeAnswers();

  bool IsOpen() const { return question_.has_value(); }
  // Open, and its last reply not yet come.
  bool Awaiting() const { return question_ && !question_->answered; }
  bool Answered() const { return question_ && question_->answered; }
  // The open question's deadline; only while it is open.
  TimePoint Deadline() const { return question_->deadline; }
  // Until when the rest of a reply is awaited at `now`: nothing when no reply is.
  std::optional<TimePoint> ReplyDueBy(TimePoint now) const;

 private:
  struct Question {
    TimePoint deadline;
    IsLast is_last;
    std::vector<std::string> replies;
    bool answered = false;
  };
  std::optional<Question> question_;
  // The tests for the last reply of each earlier question left unanswered, oldest first.
  std::deque<IsLast> owed_;
};

}  // namespace grating
