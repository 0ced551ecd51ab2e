// SPDX-License-Identifier: MIT
#include "platform/posix/program_end.h"

#include <cstdlib>

namespace grating {
namespace {

ProgramCleanup cleanup_before_end = nullptr;
ProgramEndHandler end_handler = nullptr;

}  // namespace

void SetProgramCleanup(ProgramCleanup cleanup) { cleanup_before_end = cleanup; }

void SetProgramEndHandler(ProgramEndHandler handler) { end_handler = handler; }

// The cleanup runs first, so it is done even if the handler does not return. When the handler does
// return, std::exit ends the program with the same code.
void EndProgram(int exit_code) {
  if (cleanup_before_end != nullptr) cleanup_before_end();
  if (end_handler != nullptr) end_handler(exit_code);
  std::exit(exit_code);
}

}  // namespace grating
