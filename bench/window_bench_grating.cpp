// SPDX-License-Identifier: MIT
// One sample of window_bench: a picture as the program shows it. InitGraph through the window
// program (started here, which loads SDL2 and its libraries then), the frame and the slit
// drawn by the graphics services. Like the program, this process links no SDL.
// Prints the CLOCK_MONOTONIC time of the InitGraph call in ns, keeps the picture until its
// standard input ends, and exits with 1 when the picture could not open.

#include <chrono>
#include <cstdio>

#include "platform/console/console.h"
#include "support/fake_console.h"
#include "platform/graphics/graph.h"
#include "platform/window/window_process_adapter.h"

int main() {
  using namespace grating;
  FakeConsole console;
  StartConsole(console);
  PrepareGraphics(MakeWindowProcessAdapter(WindowProgramAt(WindowSystem::kX11, GRATING_WINDOW_PROGRAM)));
  SetPictureTitle("benchmark");

  const auto start = std::chrono::steady_clock::now();
  std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                   start.time_since_epoch())
                                                   .count()));
  std::fflush(stdout);
  int driver = 0;
  int mode = 0;
  InitGraph(driver, mode, "");
  if (!GraphicsModeOpen()) return 1;
  SetColor(6);
  Rectangle(45, 50, 605, 280);
  SetFillStyle(1, 15);
  Bar(324, 53, 326, 277);
  PresentGraphics();
  while (std::getchar() != EOF) {
  }
  CloseGraph();
  return 0;
}
