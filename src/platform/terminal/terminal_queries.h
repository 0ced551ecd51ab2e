// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_mode.h"
#include "platform/terminal/terminal_output.h"

namespace grating {

// The questions asked of the terminal (what pictures it shows, its size in pixels) and their
// answers, which the input hands over as they come, between keys or amid them.
class TerminalQueries final : public ReplyTaker {
 public:
  // `mode`, `input` and `output` outlive the queries.
  TerminalQueries(const TerminalMode& mode, TerminalInput& input, TerminalOutput& output)
      : mode_(mode), input_(input), output_(output) {}

  // As TerminalChannel's Ask and Answers.
  void Ask(std::string_view question, std::chrono::milliseconds timeout,
           std::function<bool(std::string_view reply)> is_last);
  std::vector<std::string> Answers();
  bool QuestionOpen() const { return question_.has_value(); }
  // On the way out: waits for the answer to a question still open (or its time; a short drain
  // when the program ends by a break key), so that no reply reaches the shell; then forgets it.
  void SettleOnTheWayOut(bool on_break);
  void Forget() { question_.reset(); }

  // ReplyTaker.
  void TakeReply(std::string reply) override;
  std::optional<std::chrono::steady_clock::time_point> ReplyDueBy() const override;

  // How long the way out after a break key still takes in the replies to an open question (a
  // round trip of most links), instead of its whole time.
  static constexpr std::chrono::milliseconds kBreakDrain{300};

 private:
  using Clock = std::chrono::steady_clock;

  // Reads the input until the open question is answered or its time (or `limit`) has passed;
  // with `until_break`, also until a break key comes.
  void AwaitAnswer(bool until_break, std::optional<Clock::time_point> limit = std::nullopt);
  // Forgets the question; one left without its last reply owes it still.
  void LeaveQuestion();

  const TerminalMode& mode_;
  TerminalInput& input_;
  TerminalOutput& output_;
  // The question asked of the terminal whose replies are awaited.
  struct Question {
    Clock::time_point deadline;
    std::function<bool(std::string_view)> is_last;
    std::vector<std::string> replies;
    bool answered = false;
  };
  std::optional<Question> question_;
  // The tests for the last reply of each earlier question left unanswered, oldest first.
  std::deque<std::function<bool(std::string_view)>> owed_;
};

}  // namespace grating
