// SPDX-License-Identifier: MIT
#include "platform/program_end/program_end.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace grating {
namespace {

ProgramCleanup cleanup_before_end = nullptr;
ProgramEpilogue epilogue = nullptr;
ProgramEndHandler end_handler = nullptr;

constexpr const char* kOutOfMemory = "grating: не хватает памяти, программа завершена.\n";
constexpr std::size_t kReserveBytes = 256 * 1024;
// Set aside for the clean-up after an allocation has failed.
void* memory_reserve = nullptr;
bool memory_ran_out = false;

[[noreturn]] void EndForWantOfMemory() {
  std::free(std::exchange(memory_reserve, nullptr));
  // A second failure comes from the clean-up itself: it is not run again.
  if (!std::exchange(memory_ran_out, true)) {
    if (cleanup_before_end != nullptr) cleanup_before_end();
    // The epilogue is taken before it runs: a failure inside it comes back here and ends at once.
    if (const ProgramEpilogue last_words = std::exchange(epilogue, nullptr)) {
      last_words(1, ProgramEndCause::kFault);
    }
  }
  [[maybe_unused]] const ssize_t written =
      ::write(STDERR_FILENO, kOutOfMemory, std::strlen(kOutOfMemory));
  if (end_handler != nullptr) end_handler(1);
  std::exit(1);
}

}  // namespace

// The console services set the clean-up when they start; the composition root sets the epilogue,
// which writes the student's protocol once the terminal is given back.
void SetProgramCleanup(ProgramCleanup cleanup) { cleanup_before_end = cleanup; }

void SetProgramEpilogue(ProgramEpilogue last_words) { epilogue = last_words; }

void SetProgramEndHandler(ProgramEndHandler handler) { end_handler = handler; }

// A failed allocation would otherwise throw, and an exception that nothing catches ends the program
// through std::terminate with the terminal left raw. Memory set aside now is given back first, for
// the clean-up; should that too run out, the program ends at once with the line.
void EndProgramWhenMemoryRunsOut() {
  if (memory_reserve == nullptr) memory_reserve = std::malloc(kReserveBytes);
  memory_ran_out = false;
  std::set_new_handler(EndForWantOfMemory);
}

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
