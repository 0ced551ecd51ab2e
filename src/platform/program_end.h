#pragma once

namespace grating {

// Ends the program with the exit code: the picture window is closed, the console restored.
[[noreturn]] void EndProgram(int exit_code);

// Replaces what EndProgram does after the clean-up (tests throw instead of exiting).
// The handler must not return.
using ProgramEndHandler = void (*)(int exit_code);
void SetProgramEndHandler(ProgramEndHandler handler);

}  // namespace grating
