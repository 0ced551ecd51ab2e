// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

struct pollfd;

namespace grating {

// The terminal console's time scale: points on it come only from a TerminalClock.
struct TerminalTime {
  using rep = std::int64_t;
  using period = std::nano;
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<TerminalTime>;
  static constexpr bool is_steady = true;
};

// What the terminal console reads the time from and waits on: the wall clock in the program, a
// clock of their own in tests.
class TerminalClock {
 public:
  using TimePoint = TerminalTime::time_point;

  virtual ~TerminalClock() = default;
  virtual TimePoint Now() = 0;
  // poll(2) over `count` descriptors until one is ready or `deadline` has come (none: no limit);
  // returns what poll returns.
  virtual int Poll(pollfd* descriptors, std::size_t count, std::optional<TimePoint> deadline) = 0;
};

// The wall clock, which every console has unless it is handed another.
TerminalClock& WallTerminalClock();

}  // namespace grating
