// SPDX-License-Identifier: MIT
#include <cstdio>

// The bare page that the web benchmark sets the exercise's page beside: it prints the
// exercise's first prompt and ends.
int main() { std::printf("Введите фокусное расстояние линзы (от 0.25 до 0.35 метра):\n"); }
