// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/console_device.h"
#include "platform/console/picture_attachment.h"

namespace grating {

// The console services over the device given to StartConsole. Every operation notices a break
// key typed ahead: the keyboard input is emptied, "^C" and a line end are written and the program
// ends with exit code 255.

// Makes `device` the console; it must outlive every later console call. From now on the
// program's end removes an attached picture and restores the console.
void StartConsole(ConsoleDevice& device);
ConsoleDevice& CurrentConsole();
// Gives the terminal back as it was found; nothing before StartConsole.
void RestoreConsole();

// The open picture, or nullptr when it has closed; it must stay valid while attached. Its keys
// reach the console's key reads, it is presented before each of them, and a break or the
// program's end releases it first.
void AttachPicture(PictureAttachment* picture);

// Waits until `descriptor` is readable or `limit` has passed, as the device does (WaitBeside);
// a break key typed before or meanwhile ends the program as at any key read. True when the
// descriptor is readable.
bool WaitBesideKeyboard(int descriptor, std::chrono::milliseconds limit);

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
