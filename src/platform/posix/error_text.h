// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace grating {

// A system error (an errno value) in Russian words, in UTF-8, for the messages the programs write
// themselves: the errors they can meet from their own table; any other in the C library's Russian
// text where a Russian locale and its translations are installed, else as its number.
std::string RussianErrorText(int error);

}  // namespace grating
