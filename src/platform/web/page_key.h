// SPDX-License-Identifier: MIT
#pragma once

#include "platform/console/key.h"

namespace grating {

// The key that the web page hands over as `value` (page_key_table.h): a character's code point, the
// break key or a function or cursor key; a character that code page 866 lacks is unmapped.
Key KeyFromPage(int value);

}  // namespace grating
