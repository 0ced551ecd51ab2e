// SPDX-License-Identifier: MIT
// Code page 866 <-> UTF-8, checked against the C library's own converters:
// - code page 866 text as UTF-8 is what iconv's CP866 gives;
// - every text of printable code page 866 characters survives code page 866 -> UTF-8 -> key
//   decoder -> code page 866, however the UTF-8 bytes are cut into reads;
// - random bytes as typed UTF-8 (control bytes left out): where the C library's mbrtowc finds
//   well-formed UTF-8, the decoder gives each character's code page 866 byte or "unmapped" when
//   the code page lacks it; malformed or not, every ASCII byte comes out as itself, in order;
// - CodePointToCp866 and Cp866ToCodePoint are inverse on random code points.
#include <fuzzer/FuzzedDataProvider.h>
#include <iconv.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/cp866.h"
#include "platform/console/key.h"
#include "platform/terminal/key_decoder.h"

namespace {

using grating::Key;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

iconv_t cp866_to_utf8 = reinterpret_cast<iconv_t>(-1);
locale_t utf8_locale = nullptr;

std::string IconvCp866ToUtf8(std::string_view cp866) {
  iconv(cp866_to_utf8, nullptr, nullptr, nullptr, nullptr);
  std::string in(cp866);
  std::string out(cp866.size() * 4 + 4, '\0');
  char* in_at = in.data();
  char* out_at = out.data();
  std::size_t in_left = in.size();
  std::size_t out_left = out.size();
  if (iconv(cp866_to_utf8, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
    Fail("iconv refused a code page 866 text");
  }
  out.resize(out.size() - out_left);
  return out;
}

std::vector<Key> Decode(std::string_view bytes, FuzzedDataProvider& cuts) {
  grating::KeyDecoder decoder;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t piece = cuts.remaining_bytes() > 0
                                  ? cuts.ConsumeIntegralInRange<std::size_t>(1, 7)
                                  : bytes.size() - at;
    const std::size_t length = std::min(piece, bytes.size() - at);
    decoder.Feed(bytes.substr(at, length));
    at += length;
  }
  decoder.Timeout();
  return {decoder.keys().begin(), decoder.keys().end()};
}

void CheckPrintableRoundTrip(FuzzedDataProvider& input) {
  std::string cp866 = input.ConsumeRandomLengthString(256);
  for (char& c : cp866) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x20) c = static_cast<char>(byte | 0x40);  // printable instead
    if (byte == 0x7F) c = '?';
  }
  const std::string utf8 = grating::Cp866ToUtf8(cp866);
  if (utf8 != IconvCp866ToUtf8(cp866)) Fail("the UTF-8 form differs from iconv's");
  const std::vector<Key> keys = Decode(utf8, input);
  if (keys.size() != cp866.size()) Fail("characters lost or invented on the way back");
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != grating::CharacterKey(static_cast<std::uint8_t>(cp866[i]))) {
      std::fprintf(stderr, "character %zu: byte %02X came back as kind %d code %02X\n", i,
                   static_cast<unsigned>(static_cast<std::uint8_t>(cp866[i])),
                   static_cast<int>(keys[i].kind), static_cast<unsigned>(keys[i].code));
      Fail("a character came back as another");
    }
  }
}

void CheckTypedUtf8(FuzzedDataProvider& input) {
  std::string bytes = input.ConsumeRandomLengthString(256);
  std::string ascii;  // the ASCII bytes typed, in order
  std::string kept;
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) continue;
    kept += c;
    if (byte < 0x80) ascii += c;
  }
  const std::vector<Key> keys = Decode(kept, input);

  std::string ascii_decoded;
  for (const Key& key : keys) {
    if (key.kind == Key::Kind::kCharacter && key.code < 0x80) {
      ascii_decoded += static_cast<char>(key.code);
    } else if (key.kind != Key::Kind::kCharacter && key.kind != Key::Kind::kUnmapped) {
      Fail("a key of another kind from text");
    }
  }
  if (ascii_decoded != ascii) Fail("ASCII bytes lost or invented around malformed UTF-8");

  // The C library's reading of the same bytes.
  std::vector<Key> expected;
  std::mbstate_t state{};
  const locale_t previous = uselocale(utf8_locale);
  bool well_formed = true;
  for (std::size_t at = 0; at < kept.size();) {
    wchar_t wide = 0;
    const std::size_t length = std::mbrtowc(&wide, kept.data() + at, kept.size() - at, &state);
    if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2) ||
        length == 0) {
      well_formed = false;
      break;
    }
    // The C library also takes code points beyond U+10FFFF, which UTF-8 does not have.
    if (wide > 0x10FFFF || (wide >= 0xD800 && wide <= 0xDFFF)) {
      well_formed = false;
      break;
    }
    const auto byte = grating::CodePointToCp866(static_cast<char32_t>(wide));
    expected.push_back(byte ? grating::CharacterKey(*byte) : Key{Key::Kind::kUnmapped, 0});
    at += length;
  }
  uselocale(previous);
  if (well_formed && keys != expected) Fail("well-formed UTF-8 decoded differently");
}

void CheckCodePoints(FuzzedDataProvider& input) {
  for (int i = 0; i < 8 && input.remaining_bytes() > 0; ++i) {
    const auto code_point = input.ConsumeIntegralInRange<char32_t>(0, 0x10FFFF);
    const auto byte = grating::CodePointToCp866(code_point);
    if (byte && grating::Cp866ToCodePoint(*byte) != code_point) Fail("code point round trip");
  }
  const auto byte = input.ConsumeIntegral<std::uint8_t>();
  if (grating::CodePointToCp866(grating::Cp866ToCodePoint(byte)) != byte) Fail("byte round trip");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  cp866_to_utf8 = iconv_open("UTF-8", "CP866");
  if (cp866_to_utf8 == reinterpret_cast<iconv_t>(-1)) Fail("iconv has no CP866");
  utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  if (utf8_locale == nullptr) Fail("no C.UTF-8 locale");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0: CheckPrintableRoundTrip(input); break;
    case 1: CheckTypedUtf8(input); break;
    default: CheckCodePoints(input); break;
  }
  return 0;
}
