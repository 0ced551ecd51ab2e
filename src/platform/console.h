#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console_device.h"

namespace grating {

// The console services over the device given to StartConsole. Every operation notices a break
// key typed ahead: the keyboard input is emptied, "^C" and a line end are written and the program
// ends with exit code 255.

// Makes `device` the console; it must outlive every later console call.
void StartConsole(ConsoleDevice& device);
ConsoleDevice& CurrentConsole();
// Gives the terminal back as it was found; nothing before StartConsole.
void RestoreConsole();

void ClearScreen();
void WriteText(std::string_view cp866);
void WriteLineEnd();  // CR LF

// Reads an edited, echoed line of at most 126 characters and gives its first `maximum`
// characters. Backspace or Ctrl-S deletes the last character, Esc or Ctrl-A all of them; Ctrl-D
// and Ctrl-F bring back one or all further characters of the previous line; Enter ends the line.
std::string ReadLine(std::size_t maximum);
void WaitForEnter();

// One key without echo: the character, or 0 for a function or cursor key whose scan code the next
// ReadKey gives at once.
std::uint8_t ReadKey();

}  // namespace grating
