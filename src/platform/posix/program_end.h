// SPDX-License-Identifier: MIT
#pragma once

namespace grating {

// Ends the program with the exit code: the clean-up (the open picture removed, the console
// restored) runs first.
[[noreturn]] void EndProgram(int exit_code);

// What EndProgram gives back before the program ends; the console services set it when they
// start. It runs once for each EndProgram.
using ProgramCleanup = void (*)();
void SetProgramCleanup(ProgramCleanup cleanup);

// Replaces what EndProgram does after the clean-up (tests throw instead of exiting).
// The handler must not return.
using ProgramEndHandler = void (*)(int exit_code);
void SetProgramEndHandler(ProgramEndHandler handler);

}  // namespace grating
