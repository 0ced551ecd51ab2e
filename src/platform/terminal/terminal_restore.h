#pragma once

#include <termios.h>

#include <string_view>

namespace grating {

// What every way out gives back to the program's terminal, and the signals that lead there (see
// OpenTerminalConsole). The state is global because the signal handlers restore from it.

// Installs the signal handlers and the restoring at exit; once, later calls do nothing.
void InstallSignalHandlers();

// The settings that `input` had before raw mode, given back on the way out.
void SaveTerminalSettings(int input, const termios& saved);
// On the way out `output` gets a visible cursor and then the restore sequence.
void RestoreOutputOnTheWayOut(int output);
// At most 256 bytes; a longer sequence is refused (false) and the one before stays.
bool SetTerminalRestoreSequence(std::string_view bytes);
// Gives back what was saved, once; async-signal-safe (tcsetattr and write only).
void RestoreTerminal();

// The break key's signal: a pipe that becomes readable when it comes, so that a waiting console
// wakes (-1 when no pipe could be made), and whether it has come.
void OpenInterruptDescriptor();
int InterruptDescriptor();
void DrainInterruptDescriptor();
bool InterruptRequested();

// The terminal's size has changed (or is not known yet): read it again before the next output.
void MarkSizeChanged();
bool TakeSizeChanged();

}  // namespace grating
