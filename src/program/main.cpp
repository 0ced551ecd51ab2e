// SPDX-License-Identifier: MIT
#include "program/adapter_detection.h"
#include "exercise/stage_sequence.h"
#include "platform/console/console.h"
#include "platform/graphics/graph.h"
#include "platform/posix/program_end.h"
#include "platform/terminal/terminal_console.h"

// Command-line arguments are ignored.
int main() {
  using namespace grating;
  EndProgramWhenMemoryRunsOut();
  const auto terminal = OpenTerminalConsole();
  StartConsole(*terminal);
  PrepareGraphics(DetectGraphicsAdapter(*terminal));
  // Once the first prompt is out, while the student reads it (with a desktop the window program
  // starts and loads SDL2; nothing for pictures in the terminal, which is asked at the first
  // picture).
  terminal->RunAtFirstWait(GetGraphicsReady);
  ClearScreen();
  RunExercise();
  EndProgram(0);
}
