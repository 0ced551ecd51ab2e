// SPDX-License-Identifier: MIT
// Text to integer against an independent reading with 64-bit arithmetic.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/number_text.h"

namespace {

// Both arguments of "%.*s" are needed because the view covers raw fuzzer bytes with no terminating
// zero.
[[noreturn]] void Fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

// The value of a valid text, read another way: 64-bit accumulation with a range check at the end.
std::optional<std::int32_t> Reference(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // The sign comes before the '$': "-$10" gives -16, while "$-10" stops at the '-', which is no
  // digit.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const bool hexadecimal = i < text.size() && text[i] == '$';
  if (hexadecimal) ++i;
  // Refuses a text that ends before its first digit, such as "", "  ", "-" or "$".
  if (i == text.size()) return std::nullopt;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (hexadecimal ? !std::isxdigit(c) : !std::isdigit(c)) return std::nullopt;
    const int digit = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
    magnitude = magnitude * (hexadecimal ? 16 : 10) + digit;
    // Tested after each digit, so the 64-bit magnitude cannot overflow however long the text is.
    // 2147483648 passes here because it is valid behind a minus; the test after the loop refuses
    // it as a positive value.
    if (magnitude > (hexadecimal ? 0xFFFFFFFFll : 2147483648ll)) return std::nullopt;
  }
  if (hexadecimal) {
    // Hexadecimal digits give a 32-bit pattern: $FFFFFFFF is -1 and -$FFFFFFFF is 1. Negating in
    // unsigned arithmetic lets -$80000000 wrap to itself instead of overflowing.
    const auto pattern = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(pattern)) : pattern;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > 2147483647ll) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 200) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = grating::TextToInteger(text);
  const auto expected = Reference(text);
  if (expected) {
    if (result.position != 0) Fail("refused a valid text", text);
    if (result.value != *expected) Fail("wrong value", text);
  } else {
    if (result.position == 0) Fail("accepted an invalid text", text);
    if (result.value != 0) Fail("failure without the value 0", text);
    // Positions count from 1, and size + 1 is the place just behind the last character.
    if (result.position < 1 || static_cast<std::size_t>(result.position) > size + 1) {
      Fail("position outside the text", text);
    }
  }
  return 0;
}
