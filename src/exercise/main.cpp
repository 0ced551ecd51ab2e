/*
 * Opens the terminal and starts the console on it before graphics detection, which may query the
 * same terminal, then runs the exercise and ends the program.
 */
#include "exercise/adapter_detection.h"
#include "exercise/stage_sequence.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/program_end.h"
#include "platform/terminal/terminal_console.h"

// Command-line arguments are ignored.
int main() {
  using namespace grating;
  const auto terminal = OpenTerminalConsole();
  StartConsole(*terminal);
  PrepareGraphics(DetectGraphicsAdapter(*terminal));
  ClearScreen();
  RunExercise();
  EndProgram(0);
}
