// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_clock.h"

#include <poll.h>

#include <algorithm>

namespace grating {
namespace {

// The monotonic clock; a wait is cut into pieces of at most a minute, which poll takes in
// milliseconds, rounded up so that a deadline is never woken for before it has come.
class WallClock final : public TerminalClock {
 public:
  TimePoint Now() override {
    return TimePoint(std::chrono::duration_cast<TerminalTime::duration>(
        std::chrono::steady_clock::now().time_since_epoch()));
  }
  int Poll(pollfd* descriptors, std::size_t count, std::optional<TimePoint> deadline) override {
    int timeout_ms = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Now());
      timeout_ms =
          static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
    }
    return ::poll(descriptors, static_cast<nfds_t>(count), timeout_ms);
  }
};

}  // namespace

TerminalClock& WallTerminalClock() {
  static WallClock clock;
  return clock;
}

}  // namespace grating
