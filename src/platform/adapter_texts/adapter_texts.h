// SPDX-License-Identifier: MIT
#pragma once

// Every text that the platform's adapters write in Russian themselves, in code page 866,
// converted at compile time: a letter the code page lacks is a build error.

#include <string_view>

#include "platform/text/cp866.h"

namespace grating::adapter_texts {

// The window's ends: the display gone, and the window's own program failed.
inline constexpr std::string_view kDisplayLost =
    "Связь с дисплеем потеряна, окно с картинкой закрыто. Программа завершена."_cp866;
inline constexpr std::string_view kWindowFailed =
    "Окно с картинкой закрыто из-за сбоя в его программе. Программа завершена."_cp866;

// The note in place of a picture the terminal's window cannot hold, in four lines:
//   Окно терминала мало для картинки.
//   Нужно не меньше <columns> на <rows> знаков, сейчас <columns> на <rows>.
//   Увеличьте окно - картинка появится сама.
//   Enter - дальше.
inline constexpr std::string_view kTooSmallFirstLine = "Окно терминала мало для картинки."_cp866;
inline constexpr std::string_view kTooSmallNeeded = "Нужно не меньше "_cp866;
inline constexpr std::string_view kTooSmallBy = " на "_cp866;
inline constexpr std::string_view kTooSmallNow = " знаков, сейчас "_cp866;
inline constexpr std::string_view kTooSmallEnlarge =
    "Увеличьте окно - картинка появится сама."_cp866;
inline constexpr std::string_view kTooSmallGoOn = "Enter - дальше."_cp866;

}  // namespace grating::adapter_texts
