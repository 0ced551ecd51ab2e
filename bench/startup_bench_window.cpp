// SPDX-License-Identifier: MIT
// The floor of the first picture: a program linked with SDL2 (loaded before it starts) that
// writes the first prompt, reads a line and then opens the window the bare way.

#include <unistd.h>

#include <cstdio>

#include "bare_window.h"

int main() {
  static const char kScreen[] =
      "\x1b[H\x1b[2J"
      "Введите фокусное расстояние линзы (от 0.25 до 0.35 метра):\r\n";
  if (write(STDOUT_FILENO, kScreen, sizeof kScreen - 1) < 0) return 1;
  for (int c = std::getchar(); c != '\n' && c != '\r'; c = std::getchar()) {
    if (c == EOF) return 1;
  }
  return ShowBareWindowUntilInputEnds();
}
