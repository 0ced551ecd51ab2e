// SPDX-License-Identifier: MIT
/* The floor of the program's start: a C program that clears the screen and writes the first
 * prompt in one write, then waits for its input to end. */
#include <unistd.h>

int main(void) {
  static const char kScreen[] =
      "\x1b[H\x1b[2J"
      "Введите фокусное расстояние линзы (от 0.25 до 0.35 метра):\r\n";
  if (write(STDOUT_FILENO, kScreen, sizeof kScreen - 1) < 0) return 1;
  char byte;
  while (read(STDIN_FILENO, &byte, 1) > 0) {
  }
  return 0;
}
