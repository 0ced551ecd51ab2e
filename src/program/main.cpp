// SPDX-License-Identifier: MIT
#include <cstdio>
#include <string_view>

#include "exercise/stage_sequence.h"
#include "platform/console/console.h"
#include "platform/graphics/graph.h"
#include "platform/program_end/program_end.h"
#include "platform/terminal/terminal_console.h"
#include "program/adapter_detection.h"
#include "program/session_record.h"

namespace {

constexpr std::string_view kHelp = R"(Использование: grating

Лабораторная работа по оптике: определение длины волны света с помощью дифракционной решётки.
Диалоги идут по-русски в терминале, картинки открываются в окне (на рабочем столе) или в самом
терминале, если он умеет показывать картинки. Работа берёт фокусное расстояние линзы (от 0.25
до 0.35 м), показывает спектры всех светофильтров, по выбору - спектр одного светофильтра с
линейкой, и считает длину волны по порядку m и расстоянию l: λ = d·sin(arctan(l/L))/m.
Ctrl-C завершает работу. Подробно: man grating.

  --help     эта справка
  --version  версия программы
Другие аргументы не учитываются.

Usage: grating

A laboratory exercise in optics: the wavelength of light with a diffraction grating. The
dialogues are in Russian and run in the terminal; the pictures open in a window (on a desktop) or
in the terminal itself when it can show images. The exercise takes the lens's focal length (0.25
to 0.35 m), shows the spectra of all filters, then, as chosen, one filter's spectrum over a
ruler, and turns an order m and a distance l into a wavelength: λ = d·sin(arctan(l/L))/m.
Ctrl-C ends it. In full: man grating.

  --help     this help
  --version  the program's version
Other arguments are ignored.
)";

}  // namespace

// --help and --version print and end without starting the exercise (and keep no protocol);
// --student names the protocol's student; any other argument is ignored.
int main(int argc, char** argv) {
  using namespace grating;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "--version") {
      const std::string_view text = argument == "--help" ? kHelp : "grating " GRATING_VERSION "\n";
      return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                     std::fflush(stdout) == 0
                 ? 0
                 : 1;
    }
  }
  KeepSessionProtocol(argc, argv);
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
