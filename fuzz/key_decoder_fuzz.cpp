// SPDX-License-Identifier: MIT
// The key decoder fed with terminal input in pieces of any size, with timeouts in between.
//
// Two runs per input. First the input's bytes themselves, as hostile input: nothing crashes, the
// decoder settles at every timeout, it never gives more keys than bytes came in, replies are kept
// whole and bounded, and a printable character that arrives while no sequence is pending is that
// character at once. Then the input read as a script of keys a student types (plain characters,
// control keys, Enter as CR, LF or CR LF, function and cursor keys, a lone Esc, Alt with a key,
// Cyrillic letters) mixed with terminal replies: the keys must come out exactly as typed, no byte
// lost or invented, however the bytes are cut into reads and wherever the pauses fall.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/cp866.h"
#include "platform/console/key.h"
#include "platform/terminal/key_decoder.h"

namespace {

using grating::Key;
using grating::KeyDecoder;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

std::vector<Key> TakeKeys(KeyDecoder& decoder) {
  std::vector<Key> keys(decoder.keys().begin(), decoder.keys().end());
  decoder.keys().clear();
  return keys;
}

void CheckReplies(const std::vector<std::string>& replies) {
  if (replies.size() > KeyDecoder::kMaximumReplies) Fail("more replies kept than the limit");
  for (const std::string& reply : replies) {
    if (reply.empty() || reply[0] != '\x1b') Fail("a reply that does not begin with ESC");
    if (reply.size() > KeyDecoder::kMaximumReplyLength) Fail("a reply longer than the limit");
  }
}

void CheckHostileBytes(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider script(data, size);
  const std::string bytes = script.ConsumeRandomLengthString(size);
  KeyDecoder decoder;
  std::size_t keys_given = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t piece = script.ConsumeIntegralInRange<std::size_t>(1, 16);
    for (std::size_t k = 0; k < piece && at < bytes.size(); ++k, ++at) {
      const auto byte = static_cast<std::uint8_t>(bytes[at]);
      const bool was_pending = decoder.Pending();
      const std::size_t before = decoder.keys().size();
      decoder.Feed(std::string_view(&bytes[at], 1));
      if (!was_pending && byte >= 0x20 && byte < 0x7F) {
        if (decoder.keys().size() != before + 1 ||
            decoder.keys().back() != grating::CharacterKey(byte)) {
          Fail("a printable character typed in the clear did not come out as itself");
        }
      }
    }
    if (script.ConsumeBool()) {
      decoder.Timeout();
      if (decoder.Pending()) Fail("still pending after a timeout");
    }
    for (const Key& key : TakeKeys(decoder)) {
      ++keys_given;
      if (key.kind == Key::Kind::kEndOfInput) Fail("the decoder invented the end of the input");
    }
    CheckReplies(decoder.TakeReplies());
  }
  decoder.Timeout();
  keys_given += TakeKeys(decoder).size();
  CheckReplies(decoder.TakeReplies());
  if (decoder.Pending()) Fail("still pending after the final timeout");
  if (keys_given > bytes.size()) Fail("more keys than bytes");
}

struct Sequence {
  std::string_view bytes;
  std::uint8_t scan_code;
};

constexpr std::array<Sequence, 34> kKeySequences = {{
    {"\x1b[A", grating::scan_code::kUp},       {"\x1b[B", grating::scan_code::kDown},
    {"\x1b[C", grating::scan_code::kRight},    {"\x1b[D", grating::scan_code::kLeft},
    {"\x1b[H", grating::scan_code::kHome},     {"\x1b[F", grating::scan_code::kEnd},
    {"\x1bOA", grating::scan_code::kUp},       {"\x1bOH", grating::scan_code::kHome},
    {"\x1bOP", 59},                            {"\x1bOQ", 60},
    {"\x1bOR", 61},                            {"\x1bOS", 62},
    {"\x1b[1;5P", 59},                         {"\x1b[1;2C", grating::scan_code::kRight},
    {"\x1b[15~", 63},                          {"\x1b[17~", 64},
    {"\x1b[18~", 65},                          {"\x1b[19~", 66},
    {"\x1b[20~", 67},                          {"\x1b[21~", 68},
    {"\x1b[23~", grating::scan_code::kF11},    {"\x1b[24~", grating::scan_code::kF12},
    {"\x1b[24;5~", grating::scan_code::kF12},  {"\x1b[1~", grating::scan_code::kHome},
    {"\x1b[2~", grating::scan_code::kInsert},  {"\x1b[3~", grating::scan_code::kDelete},
    {"\x1b[4~", grating::scan_code::kEnd},     {"\x1b[5~", grating::scan_code::kPageUp},
    {"\x1b[6~", grating::scan_code::kPageDown}, {"\x1b[11~", 59},
    {"\x1b[[A", 59},                           {"\x1b[[E", 63},
    {"\x1b[7~", grating::scan_code::kHome},    {"\x1b[8~", grating::scan_code::kEnd},
}};

constexpr std::array<std::string_view, 9> kReplies = {
    "\x1b[?62;22c",           // device attributes
    "\x1b[>41;390;0c",        // secondary device attributes
    "\x1b[12;40R",            // cursor position
    "\x1b[0n",                // status
    "\x1b[8;25;80t",          // text area size
    "\x1b[4;480;640t",        // text area in pixels
    "\x1b_Gi=31;OK\x1b\\",    // kitty graphics answer
    "\x1b]11;rgb:0000/0000/0000\x07",
    "\x1bP1$r0m\x1b\\",
};

// What the script has typed so far, and where a timeout may fall.
struct Typed {
  std::string bytes;
  std::vector<Key> keys;
  std::vector<std::string> replies;
  // For each byte offset: a pause may come here (between two keys); or one must (after a lone Esc).
  std::vector<std::uint8_t> pause;  // 0 none, 1 may, 2 must
  bool last_was_carriage_return = false;

  void Add(std::string_view key_bytes, std::vector<Key> produced, std::uint8_t pause_after = 1) {
    bytes += key_bytes;
    pause.resize(bytes.size() + 1, 0);
    pause[bytes.size()] = pause_after;
    keys.insert(keys.end(), produced.begin(), produced.end());
    last_was_carriage_return = key_bytes == "\r";
  }
};

Typed TypeScript(FuzzedDataProvider& script) {
  Typed typed;
  typed.pause.assign(1, 1);
  while (script.remaining_bytes() > 0 && typed.bytes.size() < 4096) {
    switch (script.ConsumeIntegralInRange(0, 11)) {
      case 0:
      case 1:
      case 2: {  // printable ASCII
        const auto c = script.ConsumeIntegralInRange<std::uint8_t>(0x20, 0x7E);
        typed.Add(std::string(1, static_cast<char>(c)), {grating::CharacterKey(c)});
        break;
      }
      case 3: {  // Enter as CR or LF; an LF right after a CR belongs to it
        const bool line_feed = script.ConsumeBool();
        const bool joins = line_feed && typed.last_was_carriage_return;
        std::vector<Key> keys;
        if (!joins) keys.push_back(grating::CharacterKey(13));
        typed.Add(line_feed ? "\n" : "\r", keys);
        break;
      }
      case 4:  // Backspace as BS or DEL
        typed.Add(script.ConsumeBool() ? "\x08" : "\x7f", {grating::CharacterKey(8)});
        break;
      case 5: {  // other control keys
        const auto c = script.ConsumeIntegralInRange<std::uint8_t>(0, 31);
        if (c == 3 || c == 8 || c == 10 || c == 13 || c == 27) break;
        const Key key = c == 0 ? grating::ExtendedKey(3) : grating::CharacterKey(c);
        typed.Add(std::string(1, static_cast<char>(c)), {key});
        break;
      }
      case 6:
      case 7: {  // function and cursor keys
        const Sequence& sequence =
            kKeySequences[script.ConsumeIntegralInRange<std::size_t>(0, kKeySequences.size() - 1)];
        typed.Add(sequence.bytes, {grating::ExtendedKey(sequence.scan_code)});
        break;
      }
      case 8:  // Esc, then a pause or at once a function key or Esc again (a key held down)
        switch (script.ConsumeIntegralInRange(0, 2)) {
          case 0: typed.Add("\x1b", {grating::CharacterKey(27)}, 2); break;
          case 1: {
            const Sequence& sequence = kKeySequences[script.ConsumeIntegralInRange<std::size_t>(
                0, kKeySequences.size() - 1)];
            typed.Add("\x1b" + std::string(sequence.bytes),
                      {grating::CharacterKey(27), grating::ExtendedKey(sequence.scan_code)});
            break;
          }
          default:
            typed.Add("\x1b\x1b", {grating::CharacterKey(27), grating::CharacterKey(27)}, 2);
            break;
        }
        break;
      case 9: {  // Alt with a key: ESC and the key at once
        const auto c = script.ConsumeIntegralInRange<std::uint8_t>(0x20, 0x7E);
        if (std::string_view("[O]P_X^").find(static_cast<char>(c)) != std::string_view::npos) break;
        typed.Add(std::string{'\x1b', static_cast<char>(c)},
                  {grating::CharacterKey(27), grating::CharacterKey(c)});
        break;
      }
      case 10: {  // a Cyrillic letter or another code page 866 character
        const auto c = script.ConsumeIntegralInRange<std::uint8_t>(0x80, 0xFF);
        typed.Add(grating::Cp866ToUtf8(std::string(1, static_cast<char>(c))),
                  {grating::CharacterKey(c)});
        break;
      }
      case 11: {  // a terminal reply among the keys
        const std::string_view reply =
            kReplies[script.ConsumeIntegralInRange<std::size_t>(0, kReplies.size() - 1)];
        typed.Add(reply, {});
        typed.replies.emplace_back(reply);
        break;
      }
    }
  }
  typed.pause.resize(typed.bytes.size() + 1, 0);
  return typed;
}

void CheckTypedKeys(const std::uint8_t* data, std::size_t size) {
  // The first half of the input types, the second cuts the bytes into reads and places pauses.
  const std::size_t typing_size = size / 2;
  FuzzedDataProvider typing(data, typing_size);
  FuzzedDataProvider timing(data + typing_size, size - typing_size);
  const Typed typed = TypeScript(typing);

  KeyDecoder decoder;
  std::vector<Key> keys;
  std::vector<std::string> replies;
  std::size_t at = 0;
  while (at < typed.bytes.size()) {
    // At most 12 bytes, so that fewer replies than the decoder keeps come between two takes.
    const std::size_t piece = timing.remaining_bytes() > 0
                                  ? timing.ConsumeIntegralInRange<std::size_t>(1, 12)
                                  : 12;
    for (std::size_t k = 0; k < piece && at < typed.bytes.size(); ++k) {
      decoder.Feed(std::string_view(&typed.bytes[at], 1));
      ++at;
      if (typed.pause[at] == 2 || (typed.pause[at] == 1 && timing.remaining_bytes() > 0 &&
                                   timing.ConsumeIntegralInRange(0, 3) == 0)) {
        decoder.Timeout();
      }
      if (typed.pause[at] != 0 && decoder.Pending()) Fail("pending between two whole keys");
    }
    const std::vector<Key> taken = TakeKeys(decoder);
    keys.insert(keys.end(), taken.begin(), taken.end());
    const std::vector<std::string> received = decoder.TakeReplies();
    replies.insert(replies.end(), received.begin(), received.end());
  }
  decoder.Timeout();
  const std::vector<Key> taken = TakeKeys(decoder);
  keys.insert(keys.end(), taken.begin(), taken.end());
  const std::vector<std::string> received = decoder.TakeReplies();
  replies.insert(replies.end(), received.begin(), received.end());

  if (keys.size() != typed.keys.size()) {
    std::fprintf(stderr, "typed %zu keys, decoded %zu\n", typed.keys.size(), keys.size());
  }
  for (std::size_t i = 0; i < keys.size() && i < typed.keys.size(); ++i) {
    if (keys[i] != typed.keys[i]) {
      std::fprintf(stderr, "key %zu: typed kind %d code %d, decoded kind %d code %d\n", i,
                   static_cast<int>(typed.keys[i].kind), typed.keys[i].code,
                   static_cast<int>(keys[i].kind), keys[i].code);
      Fail("a key came out differently from how it was typed");
    }
  }
  if (keys.size() != typed.keys.size()) Fail("keys lost or invented");
  if (replies != typed.replies) {
    std::fprintf(stderr, "sent %zu replies, received %zu\n", typed.replies.size(), replies.size());
    for (const std::string& reply : replies) {
      std::fprintf(stderr, "received:");
      for (char c : reply) std::fprintf(stderr, " %02X", static_cast<unsigned>(static_cast<std::uint8_t>(c)));
      std::fprintf(stderr, "\n");
    }
    Fail("replies differ from those sent");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  CheckHostileBytes(data, size);
  CheckTypedKeys(data, size);
  return 0;
}
