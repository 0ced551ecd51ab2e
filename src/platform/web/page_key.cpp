// SPDX-License-Identifier: MIT
#include "platform/web/page_key.h"

#include <cstdint>
#include <optional>

#include "platform/console/key_table.h"
#include "platform/text/cp866.h"

namespace grating {

// Sorts the page's integer by range: the break value first, then extended keys, counted downwards
// from kPageFirstExtendedKey as code 0, and last characters through code page 866.
Key KeyFromPage(int value) {
  if (value == kPageBreakKey) return kBreakKey;
  if (value <= kPageFirstExtendedKey) {
    return ExtendedKey(static_cast<std::uint8_t>(kPageFirstExtendedKey - value));
  }
  const std::optional<std::uint8_t> cp866 = CodePointToCp866(static_cast<char32_t>(value));
  if (!cp866) return kUnmappedKey;
  return CharacterKey(*cp866);
}

}  // namespace grating
