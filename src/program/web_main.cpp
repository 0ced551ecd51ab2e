// SPDX-License-Identifier: MIT
#include <memory>

#include "exercise/stage_sequence.h"
#include "platform/console/console.h"
#include "platform/graphics/graph.h"
#include "platform/program_end/program_end.h"
#include "platform/web/web_console.h"
#include "platform/web/web_picture.h"
#include "screens/picture_text.h"

// The program in a web page: the page's console and its canvas take the place of the terminal
// and the picture window.
int main() {
  using namespace grating;
  static WebConsole console;
  StartConsole(console);
  PrepareGraphics(std::make_unique<WebPicture>(&PictureText));
  ClearScreen();
  RunExercise();
  EndProgram(0);
}
