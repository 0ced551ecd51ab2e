// SPDX-License-Identifier: MIT
// One sample of window_bench: the same window opened the bare way. Prints the CLOCK_MONOTONIC
// time before SDL_Init in ns, keeps the window until its standard input ends.

#include <chrono>
#include <cstdio>

#include "bare_window.h"

int main() {
  const auto start = std::chrono::steady_clock::now();
  std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                   start.time_since_epoch())
                                                   .count()));
  std::fflush(stdout);
  return ShowBareWindowUntilInputEnds();
}
