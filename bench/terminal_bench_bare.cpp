// SPDX-License-Identifier: MIT
// The yardstick for the start-up time of the exercise: a program that writes one line.
#include <cstdio>

int main() {
  std::puts("ready");
  return 0;
}
