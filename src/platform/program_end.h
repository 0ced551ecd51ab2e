#pragma once

namespace grating {

// Ends the program with the exit code: the clean-up (the open picture removed, the console
// restored) runs first.
[[noreturn]] void EndProgram(int exit_code);

// Foreign code running on a thread of its own (see ForeignThread), or left there for good: while
// there is any, EndProgram leaves without running the destructors of static objects and
// libraries, which that code may still be using.
void NoteForeignCodeStarted();
void NoteForeignCodeEnded();
bool ForeignCodeRunning();

// What EndProgram gives back before the program ends; the console services set it when they
// start. It runs once for each EndProgram.
using ProgramCleanup = void (*)();
void SetProgramCleanup(ProgramCleanup cleanup);

// Replaces what EndProgram does after the clean-up (tests throw instead of exiting).
// The handler must not return.
using ProgramEndHandler = void (*)(int exit_code);
void SetProgramEndHandler(ProgramEndHandler handler);

}  // namespace grating
