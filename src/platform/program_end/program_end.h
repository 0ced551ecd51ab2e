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

// From now on an allocation that fails (operator new) ends the program as EndProgram(1) does,
// saying so in Russian on standard error after the clean-up, instead of an exception that would
// end it through std::terminate with the terminal left raw. Memory set aside now is given back
// first, for the clean-up; should that too run out, the program ends at once with the line.
void EndProgramWhenMemoryRunsOut();

// What EndProgram gives back before the program ends; the console services set it when they
// start. It runs once for each EndProgram.
using ProgramCleanup = void (*)();
void SetProgramCleanup(ProgramCleanup cleanup);

// What EndProgram does once the clean-up has given the terminal back (the composition root
// writes the student's protocol); it runs once, at the first EndProgram, and must not end the
// program itself.
using ProgramEpilogue = void (*)(int exit_code, ProgramEndCause cause);
void SetProgramEpilogue(ProgramEpilogue epilogue);

// Replaces what EndProgram does after the clean-up and the epilogue (tests throw instead of
// exiting). The handler must not return.
using ProgramEndHandler = void (*)(int exit_code);
void SetProgramEndHandler(ProgramEndHandler handler);

}  // namespace grating
