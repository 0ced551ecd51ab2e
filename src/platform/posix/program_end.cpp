// SPDX-License-Identifier: MIT
#include "platform/posix/program_end.h"

#include <cstdlib>
#include <utility>

namespace grating {
namespace {

ProgramCleanup cleanup_before_end = nullptr;
ProgramEpilogue epilogue = nullptr;
ProgramEndHandler end_handler = nullptr;

}  // namespace

void SetProgramCleanup(ProgramCleanup cleanup) { cleanup_before_end = cleanup; }

void SetProgramEpilogue(ProgramEpilogue last_words) { epilogue = last_words; }

void SetProgramEndHandler(ProgramEndHandler handler) { end_handler = handler; }

void EndProgram(int exit_code, ProgramEndCause cause) {
  if (cleanup_before_end != nullptr) cleanup_before_end();
  // Taken before it runs, so that an end met inside it does not run it again.
  if (const ProgramEpilogue last_words = std::exchange(epilogue, nullptr)) {
    last_words(exit_code, cause);
  }
  if (end_handler != nullptr) end_handler(exit_code);
  std::exit(exit_code);
}

void EndProgram(int exit_code) {
  EndProgram(exit_code, exit_code == 0 ? ProgramEndCause::kFinished : ProgramEndCause::kFault);
}

}  // namespace grating
