// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_queries.h"

#include <algorithm>
#include <utility>

namespace grating {

void TerminalQueries::Ask(std::string_view question, std::chrono::milliseconds timeout,
                          std::function<bool(std::string_view reply)> is_last) {
  LeaveQuestion();
  if (!mode_.InputIsTerminal() || !mode_.OutputIsTerminal() || input_.Ended()) return;
  input_.TakeReplies();  // with no question open, the replies to an earlier one are dropped
  output_.WriteRaw(question);
  question_ = Question{Clock::now() + timeout, std::move(is_last), {}, false};
  input_.TakeReplies();
}

void TerminalQueries::LeaveQuestion() {
  if (question_ && !question_->answered && question_->is_last) {
    owed_.push_back(std::move(question_->is_last));
  }
  question_.reset();
}

void TerminalQueries::TakeReply(std::string reply) {
  // A terminal answers in order: until the last reply of an earlier question left unanswered
  // has come, the replies are that question's, come late, and no answer to a later one.
  if (!owed_.empty()) {
    if (owed_.front()(reply)) owed_.pop_front();
    return;
  }
  if (!ReplyDueBy()) {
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

std::optional<TerminalQueries::Clock::time_point> TerminalQueries::ReplyDueBy() const {
  if (!question_ || question_->answered || Clock::now() >= question_->deadline) return std::nullopt;
  return question_->deadline;
}

void TerminalQueries::AwaitAnswer(bool until_break, std::optional<Clock::time_point> limit) {
  const auto until = [&] {
    return limit ? std::min(*limit, question_->deadline) : question_->deadline;
  };
  while (question_ && !question_->answered && !input_.Ended() && Clock::now() < until() &&
         !(until_break && input_.BreakCame())) {
    input_.AwaitInput(MillisecondsUntil(until()));
  }
}

std::vector<std::string> TerminalQueries::Answers() {
  if (!question_) return {};
  AwaitAnswer(true);
  std::vector<std::string> replies = std::exchange(question_->replies, {});
  // Left by a break key, the question stays open for the way out.
  if (question_->answered || input_.Ended() || Clock::now() >= question_->deadline) {
    LeaveQuestion();
  }
  return replies;
}

void TerminalQueries::SettleOnTheWayOut(bool on_break) {
  // Left by the break key, the program ends promptly: what comes meanwhile is dropped.
  if (question_) {
    AwaitAnswer(false, on_break ? std::optional(Clock::now() + kBreakDrain) : std::nullopt);
  }
  question_.reset();
}

}  // namespace grating
