// SPDX-License-Identifier: MIT
#include "platform/terminal/internal/terminal_queries.h"

#include <utility>

namespace grating {

void TerminalQueries::Open(TimePoint deadline, IsLast is_last) {
  Leave();
  question_ = Question{deadline, std::move(is_last), {}, false};
}

void TerminalQueries::Leave() {
  if (question_ && !question_->answered && question_->is_last) {
    owed_.push_back(std::move(question_->is_last));
  }
  question_.reset();
}

void TerminalQueries::Take(std::string reply, TimePoint now) {
  // A terminal answers in order: until the last reply of an earlier question left unanswered
  // has come, the replies are that question's, come late, and no answer to a later one.
  if (!owed_.empty()) {
    if (owed_.front()(reply)) owed_.pop_front();
    return;
  }
  if (!ReplyDueBy(now)) {
    // Past the question's time, its last reply still ends what the terminal owes it.
    if (question_ && !question_->answered && question_->is_last && question_->is_last(reply)) {
      question_->answered = true;
    }
    return;
  }
  const bool last = question_->is_last && question_->is_last(reply);
  question_->replies.push_back(std::move(reply));
  question_->answered = last;
}

std::vector<std::string> TerminalQueries::TakeAnswers() {
  if (!question_) return {};
  return std::exchange(question_->replies, {});
}

std::optional<TerminalQueries::TimePoint> TerminalQueries::ReplyDueBy(TimePoint now) const {
  if (!question_ || question_->answered || now >= question_->deadline) return std::nullopt;
  return question_->deadline;
}

}  // namespace grating
