#include "platform/program_end.h"

#include <cstdlib>

#include "platform/console.h"
#include "platform/graph.h"

namespace grating {
namespace {

ProgramEndHandler end_handler = nullptr;

}  // namespace

void SetProgramEndHandler(ProgramEndHandler handler) { end_handler = handler; }

void EndProgram(int exit_code) {
  ReleaseGraphics();
  RestoreConsole();
  if (end_handler != nullptr) end_handler(exit_code);
  std::exit(exit_code);
}

}  // namespace grating
