// SPDX-License-Identifier: MIT
#include "platform/web/page_key.h"

#include <cstdint>
#include <optional>

#include "platform/text/cp866.h"
#include "platform/web/page_key_table.h"

namespace grating {

// Every key the page takes by name is a key of the program's table.
#define GRATING_PAGE_KEY_IS_KNOWN(name, page_name) \
  static_assert(scan_code::name != 0 && sizeof(page_name) > 1);
GRATING_PAGE_KEY_NAMES(GRATING_PAGE_KEY_IS_KNOWN)
#undef GRATING_PAGE_KEY_IS_KNOWN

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
