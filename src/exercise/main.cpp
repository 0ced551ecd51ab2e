#include "exercise/stage_sequence.h"
#include "platform/adapter_detection.h"
#include "platform/console.h"
#include "platform/graphics_adapter.h"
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
