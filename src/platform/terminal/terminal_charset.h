// SPDX-License-Identifier: MIT
#pragma once

#include <iconv.h>

#include <memory>
#include <string>
#include <string_view>

namespace grating {

// The character set of the terminal, as the locale names it, and the conversions between it and
// UTF-8 (the console's own form of the code page 866 texts) through the C library's iconv.
class TerminalCharset {
 public:
  // The set named by the locale (LC_ALL, LC_CTYPE, LANG); nullptr where that is UTF-8 itself, or
  // where the locale is C, POSIX, unset or unknown, or iconv does not know its set: the terminal
  // then gets UTF-8.
  static std::unique_ptr<TerminalCharset> FromLocale();
  // The set `codeset` (an iconv name such as "KOI8-R"); nullptr where iconv does not know it.
  static std::unique_ptr<TerminalCharset> Named(const char* codeset);

  ~TerminalCharset();
  TerminalCharset(const TerminalCharset&) = delete;
  TerminalCharset& operator=(const TerminalCharset&) = delete;

  // UTF-8 text in the set; a character that the set cannot hold becomes '?'.
  std::string FromUtf8(std::string_view utf8);
  // Bytes in the set, as typed, in UTF-8. A character cut at the end is kept for the next call;
  // a byte that begins no character becomes U+FFFD.
  std::string ToUtf8(std::string_view bytes);

 private:
  TerminalCharset(iconv_t to_terminal, iconv_t from_terminal)
      : to_terminal_(to_terminal), from_terminal_(from_terminal) {}

  iconv_t to_terminal_;
  iconv_t from_terminal_;
  std::string cut_;  // the start of a character typed, waiting for its further bytes
};

}  // namespace grating
