// SPDX-License-Identifier: MIT
#pragma once

namespace grating {

// Ends the program with the exit code: the clean-up (the open picture removed, the console
// restored) runs first.
[[noreturn]] void EndProgram(int exit_code);

// From now on an allocation that fails (operator new) ends the program as EndProgram(1) does,
// saying so in Russian on standard error after the clean-up, instead of an exception that would
// end it through std::terminate with the terminal left raw. Memory set aside now is given back
// first, for the clean-up; should that too run out, the program ends at once with the line.
void EndProgramWhenMemoryRunsOut();

// What EndProgram gives back before the program ends; the console services set it when they
// start. It runs once for each EndProgram.
using ProgramCleanup = void (*)();
void SetProgramCleanup(ProgramCleanup cleanup);

// Replaces what EndProgram does after the clean-up (tests throw instead of exiting).
// The handler must not return.
using ProgramEndHandler = void (*)(int exit_code);
void SetProgramEndHandler(ProgramEndHandler handler);

}  // namespace grating
