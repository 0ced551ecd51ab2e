#include "platform/program_end.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>


namespace grating {
namespace {

ProgramCleanup cleanup_before_end = nullptr;
ProgramEndHandler end_handler = nullptr;
std::atomic<int> foreign_code_running{0};

}  // namespace

void SetProgramCleanup(ProgramCleanup cleanup) { cleanup_before_end = cleanup; }

void SetProgramEndHandler(ProgramEndHandler handler) { end_handler = handler; }

void NoteForeignCodeStarted() { foreign_code_running.fetch_add(1); }
void NoteForeignCodeEnded() { foreign_code_running.fetch_sub(1); }
bool ForeignCodeRunning() { return foreign_code_running.load() > 0; }

void EndProgram(int exit_code) {
  if (cleanup_before_end != nullptr) cleanup_before_end();
  if (end_handler != nullptr) end_handler(exit_code);
  // Foreign code still running on a thread of its own may use what the destructors of static
  // objects and libraries would take away: then the program leaves at once.
  if (ForeignCodeRunning()) _exit(exit_code);
  std::exit(exit_code);
}

}  // namespace grating
