// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_charset.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace grating {
namespace {

const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);

// The length of the UTF-8 character that begins with `lead` (1 for a stray byte).
std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Converts `input` with `conversion`, calling `on_bad` with the input left where a sequence cannot
// be converted or is cut at the end; `on_bad` appends its replacement and says how many bytes it
// takes, 0 to stop.
template <typename OnBad>
std::string Convert(iconv_t conversion, std::string_view input, OnBad on_bad) {
  std::string out;
  out.resize(input.size() * 2 + 16);
  std::size_t written = 0;
  char* in = const_cast<char*>(input.data());
  std::size_t in_left = input.size();
  while (in_left > 0) {
    char* to = out.data() + written;
    std::size_t to_left = out.size() - written;
    const std::size_t result = ::iconv(conversion, &in, &in_left, &to, &to_left);
    written = out.size() - to_left;
    if (result != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    out.resize(written);
    const std::size_t taken = on_bad(out, std::string_view(in, in_left), errno == EINVAL);
    written = out.size();
    out.resize(written + in_left * 2 + 16);
    if (taken == 0) break;
    in += taken;
    in_left -= taken;
  }
  out.resize(written);
  // Back to the initial shift state, for the next call.
  ::iconv(conversion, nullptr, nullptr, nullptr, nullptr);
  return out;
}

bool IsUtf8Name(std::string_view name) {
  return name == "UTF-8" || name == "utf-8" || name == "UTF8" || name == "utf8";
}

// The locale's name as the C library takes it for the character set (LC_ALL, LC_CTYPE, LANG).
std::string_view LocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// Whether the name alone says UTF-8 (or the C locale): then no locale need be loaded.
bool NamesUtf8(std::string_view name) {
  if (name.empty() || name == "C" || name == "POSIX") return true;
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view codeset = name.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  return IsUtf8Name(codeset);
}

}  // namespace

std::unique_ptr<TerminalCharset> TerminalCharset::FromLocale() {
  if (NamesUtf8(LocaleName())) return nullptr;
  // The locale is read into an object of its own: the program's locale stays "C".
  const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return nullptr;
  const std::string codeset = ::nl_langinfo_l(CODESET, locale);
  ::freelocale(locale);
  // The C and POSIX locales name ASCII: the usual case over SSH, where UTF-8 serves.
  if (codeset.empty() || IsUtf8Name(codeset) || codeset == "ANSI_X3.4-1968") return nullptr;
  return Named(codeset.c_str());
}

std::unique_ptr<TerminalCharset> TerminalCharset::Named(const char* codeset) {
  if (IsUtf8Name(codeset)) return nullptr;
  const iconv_t to_terminal = ::iconv_open(codeset, "UTF-8");
  if (to_terminal == kNoConversion) return nullptr;
  const iconv_t from_terminal = ::iconv_open("UTF-8", codeset);
  if (from_terminal == kNoConversion) {
    ::iconv_close(to_terminal);
    return nullptr;
  }
  return std::unique_ptr<TerminalCharset>(new TerminalCharset(to_terminal, from_terminal));
}

TerminalCharset::~TerminalCharset() {
  ::iconv_close(to_terminal_);
  ::iconv_close(from_terminal_);
}

std::string TerminalCharset::FromUtf8(std::string_view utf8) {
  return Convert(to_terminal_, utf8, [](std::string& out, std::string_view left, bool) {
    out += '?';
    return std::min(left.size(), Utf8Length(static_cast<unsigned char>(left.front())));
  });
}

std::string TerminalCharset::ToUtf8(std::string_view bytes) {
  std::string input = std::exchange(cut_, {});
  input += bytes;
  return Convert(from_terminal_, input, [this](std::string& out, std::string_view left, bool cut) {
    if (cut) {
      cut_ = std::string(left);
      return left.size();
    }
    out += "\xEF\xBF\xBD";
    return std::size_t{1};
  });
}

}  // namespace grating
