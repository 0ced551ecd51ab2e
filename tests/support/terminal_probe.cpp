// SPDX-License-Identifier: MIT
// A small program over the terminal console, for the tests of the ways out that the exercise
// cannot be made to take. It starts the console as the exercise does, hides the cursor, writes
// "probe pid=<pid>" and then reads keys:
//   s  raises SIGSEGV        a  aborts             f  divides by zero with the trap enabled
//   e  throws an exception   l  reads a line and writes "line=<text>"
//   x  calls exit(3), past EndProgram
//   m  asks for more memory than there is
//   q  ends with exit code 0
// Any other key is written back as "key=<code>" (a function key as 0, then its scan code).
#include <unistd.h>

#include <cfenv>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/console/console.h"
#include "platform/program_end/program_end.h"
#include "platform/terminal/terminal_console.h"

int main() {
  using namespace grating;
  EndProgramWhenMemoryRunsOut();
  const auto device = OpenTerminalConsole();
  StartConsole(*device);
  device->WriteRaw("\x1b[?25l");
  ClearScreen();
  WriteText("probe pid=" + std::to_string(getpid()));
  WriteLineEnd();
  for (;;) {
    const std::uint8_t key = ReadKey();
    switch (key) {
      case 's': std::raise(SIGSEGV); break;
      case 'a': std::abort();
      case 'f': {
        feenableexcept(FE_DIVBYZERO);
        volatile double zero = 0.0;
        volatile double quotient = 1.0 / zero;
        static_cast<void>(quotient);
        break;
      }
      case 'e': throw std::runtime_error("probe");
      case 'l': {
        const std::string line = ReadLine(255);
        WriteText("line=" + line);
        WriteLineEnd();
        break;
      }
      case 'x': std::exit(3);
      case 'm': {
        volatile std::size_t too_much = std::size_t{1} << 62;
        char* memory = new char[too_much];
        memory[0] = 1;
        WriteText(std::to_string(memory[0]));
        break;
      }
      case 'q': EndProgram(0);
      default:
        WriteText("key=" + std::to_string(key));
        WriteLineEnd();
        break;
    }
  }
}
