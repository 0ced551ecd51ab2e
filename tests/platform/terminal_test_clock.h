// SPDX-License-Identifier: MIT
// A clock for the terminal console's tests, on which every deadline passes without a wait.
#pragma once

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/terminal/terminal_clock.h"

namespace grating::test {

// Its time stands still while the console works. Where the console waits and nothing is ready, it
// moves on to the first thing scheduled on it (At) before the wait's deadline, does it (sends what
// the terminal sends then) and lets the console see what that sent; with nothing scheduled before
// the deadline it moves on to the deadline at once. Waits without a deadline wait as they do.
class TestTerminalClock final : public TerminalClock {
 public:
  // How long what a scheduled action sent may take to reach the console: a hang guard only.
  static constexpr int kDeliveryGuardMilliseconds = 20'000;

  TimePoint Now() override {
    const std::lock_guard lock(mutex_);
    return now_;
  }
  // The time since the clock was made.
  std::chrono::milliseconds Elapsed() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Now() - TimePoint{});
  }

  // Does `action` when the clock reaches `after_start` from its start, as the console waits.
  void At(std::chrono::milliseconds after_start, std::function<void()> action) {
    const std::lock_guard lock(mutex_);
    actions_.emplace(TimePoint{} + after_start, std::move(action));
  }
  // Moves the time on to `after_start`, doing what is scheduled until then.
  void RunUntil(std::chrono::milliseconds after_start) {
    const TimePoint until = TimePoint{} + after_start;
    while (std::optional<std::function<void()>> action = NextAction(until)) (*action)();
    const std::lock_guard lock(mutex_);
    now_ = std::max(now_, until);
  }

  int Poll(pollfd* descriptors, std::size_t count, std::optional<TimePoint> deadline) override {
    const auto poll = [&](int timeout_ms) {
      return ::poll(descriptors, static_cast<nfds_t>(count), timeout_ms);
    };
    if (const int ready = poll(0); ready != 0) return ready;
    // A look without a wait moves nothing on.
    if (deadline && *deadline <= Now()) return 0;
    if (std::optional<std::function<void()>> action = NextAction(deadline)) {
      (*action)();
      return poll(kDeliveryGuardMilliseconds);
    }
    if (!deadline) return poll(-1);
    const std::lock_guard lock(mutex_);
    now_ = std::max(now_, *deadline);
    return 0;
  }

 private:
  // The first action due at or before `until` (none: any), taken out, the time moved on to it.
  std::optional<std::function<void()>> NextAction(std::optional<TimePoint> until) {
    const std::lock_guard lock(mutex_);
    if (actions_.empty() || (until && actions_.begin()->first > *until)) return std::nullopt;
    auto first = actions_.begin();
    now_ = std::max(now_, first->first);
    std::function<void()> action = std::move(first->second);
    actions_.erase(first);
    return action;
  }

  std::mutex mutex_;
  TimePoint now_{};
  std::multimap<TimePoint, std::function<void()>> actions_;
};

}  // namespace grating::test
