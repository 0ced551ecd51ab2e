// SPDX-License-Identifier: MIT
#pragma once

namespace grating {

// Why the program ends, for what it leaves behind when it goes (the student's protocol says it).
enum class ProgramEndCause : unsigned char {
  kFinished,     // the program's work is done
  kBreak,        // the break key
  kEndOfInput,   // standard input has ended
  kDisplayLost,  // the picture's display has gone
  kFault,        // anything else that ends it early
};

// Ends the program with the exit code: the clean-up (the open picture removed, the console
// restored) runs first, then the epilogue. Without a cause, exit code 0 is kFinished and any other
// kFault.
[[noreturn]] void EndProgram(int exit_code, ProgramEndCause cause);
[[noreturn]] void EndProgram(int exit_code);

// From now on a failed allocation ends the program as EndProgram(1) does, with a Russian line on
// standard error after the clean-up.
void EndProgramWhenMemoryRunsOut();

// What EndProgram gives back before the program ends, once for each EndProgram.
using ProgramCleanup = void (*)();
void SetProgramCleanup(ProgramCleanup cleanup);

// What EndProgram does after the clean-up, once, at the first EndProgram; it must not end the
// program itself.
using ProgramEpilogue = void (*)(int exit_code, ProgramEndCause cause);
void SetProgramEpilogue(ProgramEpilogue epilogue);

// Replaces what EndProgram does after the clean-up and the epilogue (tests throw instead of
// exiting). The handler must not return.
using ProgramEndHandler = void (*)(int exit_code);
void SetProgramEndHandler(ProgramEndHandler handler);

}  // namespace grating
