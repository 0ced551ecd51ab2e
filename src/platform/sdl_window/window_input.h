// SPDX-License-Identifier: MIT
#pragma once

#include <SDL2/SDL_events.h>

#include <cstdint>
#include <deque>
#include <string_view>

#include "platform/console/key.h"

namespace grating {

// Appends the keys of one text-input event: each character as its code page 866 byte; a
// character that the code page lacks, and each byte of malformed UTF-8, as an unmapped key.
void AppendTextKeys(std::string_view utf8, std::deque<Key>& keys);

// Appends the keys of one window event. Keys that give text count only through their text
// event; a key press adds a key only for keys without text (Enter, Backspace, Esc, Tab,
// Ctrl+letter, function and cursor keys). The window manager's close request counts as Enter.
// True when the picture has to be drawn again (exposed, resized, shown).
bool AppendEventKeys(const SDL_Event& event, std::deque<Key>& keys);

}  // namespace grating
