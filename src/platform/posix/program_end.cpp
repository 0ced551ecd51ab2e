#include "platform/posix/program_end.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace grating {
namespace {

ProgramCleanup cleanup_before_end = nullptr;
ProgramEndHandler end_handler = nullptr;
std::atomic<bool> in_foreign_call{false};
std::atomic<bool> foreign_code_left_behind{false};

}  // namespace

void SetProgramCleanup(ProgramCleanup cleanup) { cleanup_before_end = cleanup; }

void SetProgramEndHandler(ProgramEndHandler handler) { end_handler = handler; }

void NoteForeignCallStarted() { in_foreign_call.store(true); }
void NoteForeignCallEnded() { in_foreign_call.store(false); }
bool InForeignCall() { return in_foreign_call.load(); }
void NoteForeignCodeLeftBehind() { foreign_code_left_behind.store(true); }
bool ForeignCodeLeftBehind() { return foreign_code_left_behind.load(); }

void EndProgram(int exit_code) {
  if (cleanup_before_end != nullptr) cleanup_before_end();
  if (end_handler != nullptr) end_handler(exit_code);
  // Foreign code that runs now or was left half way may use what the destructors of static
  // objects and libraries would take away: then the program leaves at once.
  if (InForeignCall() || ForeignCodeLeftBehind()) _exit(exit_code);
  std::exit(exit_code);
}

}  // namespace grating
