#pragma once

#include <memory>

#include "platform/console_device.h"

namespace grating {

// The console device over the program's own terminal (standard input and output): raw mode with
// the program's echo while it runs, everything restored by Restore. Standard input that is not a
// terminal is read as keys too.
std::unique_ptr<ConsoleDevice> OpenTerminalConsole();

}  // namespace grating
