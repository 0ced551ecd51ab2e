// SPDX-License-Identifier: MIT
#include "rules/session_protocol.h"

#include <array>
#include <charconv>

#include "platform/text/cp866.h"
#include "platform/text/digits.h"
#include "platform/text/number_text.h"
#include "rules/entry_text.h"

namespace grating {
namespace {

// Turns the record of one session into the protocol's text and back, and lets the dialogues fill
// that record while the program runs. RecordInto names the record and the Record functions add to
// it; FormatProtocol writes it out line by line. ReadProtocol splits a text into lines, checks
// title and version itself and hands the rest to ReadLine, which cuts each line from the front
// with the Take functions. Both directions share the headings below, spaces and punctuation
// included, so a changed heading changes both what is written and what can be read.
constexpr std::string_view kTitle = "Протокол работы: длина волны света по дифракционной решётке";
constexpr std::string_view kVersion = "Версия: ";
constexpr std::string_view kStarted = "Начало: ";
constexpr std::string_view kStudent = "Студент: ";
constexpr std::string_view kLogin = "Учётная запись: ";
constexpr std::string_view kFocalEntry = "Фокусное расстояние, введено: ";
constexpr std::string_view kFocalStored = "Фокусное расстояние, хранится: ";
constexpr std::string_view kFilter = "Светофильтр: ";
constexpr std::string_view kPass = "Расчёт ";
constexpr std::string_view kOrder = ": порядок ";
constexpr std::string_view kDistance = ", расстояние ";
constexpr std::string_view kResult = ", длина волны ";
constexpr std::string_view kRefusal = ", отказ";
constexpr std::string_view kEnded = "Конец: ";
constexpr std::string_view kExitCode = ", код выхода ";
constexpr int kStoredDecimals = 12;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Used in both directions: SessionEndWords finds the words for a kind, ReadLine the kind for the
// words. An enumerator without an entry here would be written with no words, so each new one needs
// its own, distinct text.
constexpr std::array<std::pair<SessionEnd, std::string_view>, 5> kEndWords = {{
    {SessionEnd::kFinished, "работа завершена"},
    {SessionEnd::kBreak, "прервана клавишей Ctrl-C"},
    {SessionEnd::kEndOfInput, "ввод закончился"},
    {SessionEnd::kDisplayLost, "потеряна связь с экраном"},
    {SessionEnd::kFault, "прервана ошибкой"},
}};

// Global: the protocol being recorded, if any.
SessionProtocol* recording = nullptr;

// Escapes what would break a quoted text: a raw newline would split the line in ReadProtocol, and
// a bare quote would end the text early. A newline comes out as \x0A, since 0x0A >> 4 gives 0 and
// 0x0A & 0xF gives A.
void AppendEscaped(std::string& out, char32_t code_point) {
  if (code_point < 0x20 || code_point == 0x7F) {
    out += "\\x";
    out += kHexDigits[code_point >> 4];
    out += kHexDigits[code_point & 0xF];
  } else if (code_point == '"' || code_point == '\\') {
    out += '\\';
    out += static_cast<char>(code_point);
  } else {
    AppendUtf8(out, code_point);
  }
}

std::string QuotedUtf8(std::string_view utf8) {
  std::string out = "\"";
  for (const char32_t code_point : Utf8ToCodePoints(utf8)) AppendEscaped(out, code_point);
  return out + "\"";
}

std::string QuotedCp866(std::string_view cp866) {
  std::string out = "\"";
  for (const char byte : cp866) AppendEscaped(out, Cp866ToCodePoint(static_cast<std::uint8_t>(byte)));
  return out + "\"";
}

// Reads the text in double quotes at the front of `text` and moves past it: its code points, an
// escaped control character as its own code point.
std::optional<std::u32string> TakeQuoted(std::string_view& text) {
  if (text.empty() || text.front() != '"') return std::nullopt;
  // Finds the closing quote, stepping over the character after each backslash: in "a\"b" the quote
  // at 3 is skipped and 5 is returned. Searching bytes works because no byte of a multi-byte UTF-8
  // character equals a quote or a backslash.
  const std::size_t closing = [&text] {
    for (std::size_t k = 1; k < text.size(); ++k) {
      if (text[k] == '\\') ++k;
      else if (text[k] == '"') return k;
    }
    return std::string_view::npos;
  }();
  if (closing == std::string_view::npos) return std::nullopt;
  const std::u32string points = Utf8ToCodePoints(text.substr(1, closing - 1));
  // The view moves before the content is checked, so it may have advanced even when nothing is
  // returned; ReadLine then gives up the whole line.
  text.remove_prefix(closing + 1);
  std::u32string out;
  for (std::size_t k = 0; k < points.size(); ++k) {
    if (points[k] != '\\') {
      if (points[k] < 0x20 || points[k] == 0x7F) return std::nullopt;
      out += points[k];
      continue;
    }
    if (++k == points.size()) return std::nullopt;
    if (points[k] == '"' || points[k] == '\\') {
      out += points[k];
    } else if (points[k] == 'x' && k + 2 < points.size()) {
      // A code point beyond ASCII becomes 0 before the cast; otherwise Cyrillic U+0441 would be
      // cut to 0x41 and pass for the digit A.
      const auto high = HexadecimalDigit(static_cast<char>(points[k + 1] < 0x80 ? points[k + 1] : 0));
      const auto low = HexadecimalDigit(static_cast<char>(points[k + 2] < 0x80 ? points[k + 2] : 0));
      if (!high || !low) return std::nullopt;
      out += static_cast<char32_t>(*high * 16 + *low);
      k += 2;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::optional<std::string> TakeQuotedUtf8(std::string_view& text) {
  const std::optional<std::u32string> points = TakeQuoted(text);
  if (!points) return std::nullopt;
  std::string out;
  for (const char32_t code_point : *points) AppendUtf8(out, code_point);
  return out;
}

std::optional<std::string> TakeQuotedCp866(std::string_view& text) {
  const std::optional<std::u32string> points = TakeQuoted(text);
  if (!points) return std::nullopt;
  std::string out;
  for (const char32_t code_point : *points) {
    const std::optional<std::uint8_t> byte = CodePointToCp866(code_point);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
  }
  return out;
}

// Leaves `text` untouched when the prefix is missing, so a caller can try one heading after
// another on the same line.
bool TakePrefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// Reads the leading digits and leaves what follows to the caller: "12: порядок" gives 12 and
// leaves ": порядок". A sign, a missing digit or a value too large for int gives nothing and
// leaves the view where it was.
std::optional<int> TakeNumber(std::string_view& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() || text.front() == '-' || text.front() == '+') {
    return std::nullopt;
  }
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

std::string StoredText(Real6 stored) {
  std::string text = RealToText(Widen(stored), 0, kStoredDecimals) + " м (";
  for (std::size_t k = 0; k < stored.bytes.size(); ++k) {
    if (k > 0) text += ' ';
    text += kHexDigits[stored.bytes[k] >> 4];
    text += kHexDigits[stored.bytes[k] & 0xF];
  }
  return text + ")";
}

// The six bytes in brackets at the end of the stored focal length's line.
std::optional<Real6> TakeStored(std::string_view text) {
  // The decimals in front are neither read nor compared with the bytes. The search runs from the
  // end, and size() counts UTF-8 bytes, of which м takes two.
  const std::size_t open = text.rfind(" м (");
  if (open == std::string_view::npos || !text.ends_with(')')) return std::nullopt;
  std::string_view bytes = text.substr(open + std::string_view(" м (").size());
  bytes.remove_suffix(1);
  Real6 stored;
  for (std::size_t k = 0; k < stored.bytes.size(); ++k) {
    // One space stands before each byte but the first, and each byte takes two digits: 9A gives 9
    // * 16 + 10 = 154.
    if (k > 0 && !TakePrefix(bytes, " ")) return std::nullopt;
    if (bytes.size() < 2) return std::nullopt;
    const auto high = HexadecimalDigit(bytes[0]);
    const auto low = HexadecimalDigit(bytes[1]);
    if (!high || !low) return std::nullopt;
    stored.bytes[k] = static_cast<std::uint8_t>(*high * 16 + *low);
    bytes.remove_prefix(2);
  }
  if (!bytes.empty()) return std::nullopt;
  return stored;
}

// One line after the version line into `protocol`; false when it is not one FormatProtocol
// writes.
bool ReadLine(std::string_view line, SessionProtocol& protocol) {
  if (TakePrefix(line, kStarted)) {
    protocol.started = std::string(line);
    return true;
  }
  if (TakePrefix(line, kStudent)) {
    const auto name = TakeQuotedUtf8(line);
    if (!name || !line.empty()) return false;
    protocol.student = *name;
    return true;
  }
  if (TakePrefix(line, kLogin)) {
    const auto name = TakeQuotedUtf8(line);
    if (!name || !line.empty()) return false;
    protocol.login = *name;
    return true;
  }
  if (TakePrefix(line, kFocalEntry)) {
    protocol.focal_length_entry = TakeQuotedCp866(line);
    return protocol.focal_length_entry && line.empty();
  }
  if (TakePrefix(line, kFocalStored)) {
    protocol.focal_length_stored = TakeStored(line);
    return protocol.focal_length_stored.has_value();
  }
  if (TakePrefix(line, kFilter)) {
    const std::optional<int> filter = TakeNumber(line);
    // The range is checked on the int, before the cast to 16 bits, which would wrap a large
    // number: 65537 would become 1.
    if (!filter || !IsFilterNumber(*filter) || !line.empty()) return false;
    protocol.filters.push_back(static_cast<std::uint16_t>(*filter));
    return true;
  }
  if (TakePrefix(line, kPass)) {
    const std::optional<int> number = TakeNumber(line);
    // Passes must be numbered without a gap or a repeat: with two already stored, only 3 is
    // accepted.
    if (!number || *number != static_cast<int>(protocol.passes.size()) + 1) return false;
    CalculatorPass pass;
    if (!TakePrefix(line, kOrder)) return false;
    const auto order = TakeQuotedCp866(line);
    if (!order || !TakePrefix(line, kDistance)) return false;
    const auto distance = TakeQuotedCp866(line);
    if (!distance) return false;
    pass.order_entry = *order;
    pass.distance_entry = *distance;
    if (TakePrefix(line, kResult)) {
      const auto result = TakeQuotedCp866(line);
      if (!result) return false;
      pass.result = *result;
    } else if (!TakePrefix(line, kRefusal)) {
      return false;
    }
    if (!line.empty()) return false;
    protocol.passes.push_back(std::move(pass));
    return true;
  }
  if (TakePrefix(line, kEnded)) {
    const std::size_t code_at = line.find(kExitCode);
    if (code_at == std::string_view::npos) return false;
    protocol.ended = std::string(line.substr(0, code_at));
    line.remove_prefix(code_at + kExitCode.size());
    const std::optional<int> code = TakeNumber(line);
    if (!code || !TakePrefix(line, ", ")) return false;
    protocol.exit_code = *code;
    for (const auto& [end, words] : kEndWords) {
      if (line == words) protocol.end = end;
    }
    return protocol.end.has_value();
  }
  return false;
}

}  // namespace

// Gives an empty view for a value outside the table. The views point at string literals, so they
// stay valid for the whole run.
std::string_view SessionEndWords(SessionEnd end) {
  for (const auto& [kind, words] : kEndWords) {
    if (kind == end) return words;
  }
  return {};
}

std::string FormatProtocol(const SessionProtocol& protocol) {
  std::string text = std::string(kTitle) + "\n";
  text += std::string(kVersion) + std::to_string(kProtocolVersion) + "\n";
  text += std::string(kStarted) + protocol.started + "\n";
  text += std::string(kStudent) + QuotedUtf8(protocol.student) + "\n";
  text += std::string(kLogin) + QuotedUtf8(protocol.login) + "\n";
  if (protocol.focal_length_entry) {
    text += std::string(kFocalEntry) + QuotedCp866(*protocol.focal_length_entry) + "\n";
  }
  if (protocol.focal_length_stored) {
    text += std::string(kFocalStored) + StoredText(*protocol.focal_length_stored) + "\n";
  }
  for (const std::uint16_t filter : protocol.filters) {
    text += std::string(kFilter) + std::to_string(filter) + "\n";
  }
  for (std::size_t k = 0; k < protocol.passes.size(); ++k) {
    const CalculatorPass& pass = protocol.passes[k];
    text += std::string(kPass) + std::to_string(k + 1) + std::string(kOrder) +
            QuotedCp866(pass.order_entry) + std::string(kDistance) +
            QuotedCp866(pass.distance_entry);
    // An empty result is not a refusal: it is written as a pair of quotes with nothing between
    // them.
    text += pass.result ? std::string(kResult) + QuotedCp866(*pass.result) : std::string(kRefusal);
    text += "\n";
  }
  // `ended` and `exit_code` reach the text only when `end` is set.
  if (protocol.end) {
    text += std::string(kEnded) + protocol.ended + std::string(kExitCode) +
            std::to_string(protocol.exit_code) + ", " + std::string(SessionEndWords(*protocol.end)) +
            "\n";
  }
  return text;
}

// Stops at the first bad line and then returns no record, not even the part read so far; on
// success `bad_line` is 0.
ProtocolReading ReadProtocol(std::string_view text) {
  SessionProtocol protocol;
  int number = 0;
  bool versioned = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (number == 1) {
      // A byte order mark that an editor may have put in front.
      TakePrefix(line, "\xEF\xBB\xBF");
      if (line != kTitle) return {std::nullopt, number};
      continue;
    }
    if (line.empty() || line.front() == '#') continue;
    // The first line left after skipping must be the version. It is compared as text, not as a
    // number, so a leading zero or a trailing space is refused.
    if (!versioned) {
      std::string_view version = line;
      if (!TakePrefix(version, kVersion) || version != std::to_string(kProtocolVersion)) {
        return {std::nullopt, number};
      }
      versioned = true;
      continue;
    }
    if (!ReadLine(line, protocol)) return {std::nullopt, number};
  }
  // No version line was met, so the line after the last is reported: 2 for a title alone, 1 for an
  // empty text.
  if (!versioned) return {std::nullopt, number + 1};
  return {std::move(protocol), 0};
}

// Keeps the bare pointer and takes no ownership: the record must outlive the recording, or null
// must be passed here before it goes, which turns recording off.
void RecordInto(SessionProtocol* protocol) { recording = protocol; }

void RecordFocalLength(std::string_view entry, Real6 stored) {
  if (recording == nullptr) return;
  // A later call replaces the earlier entry, unlike filters and passes, which are appended.
  recording->focal_length_entry = std::string(entry);
  recording->focal_length_stored = stored;
}

void RecordFilter(std::uint16_t filter) {
  if (recording != nullptr) recording->filters.push_back(filter);
}

void RecordCalculatorPass(std::string_view order_entry, std::string_view distance_entry,
                          std::optional<std::string_view> result) {
  if (recording == nullptr) return;
  recording->passes.push_back(
      {std::string(order_entry), std::string(distance_entry),
       result ? std::optional<std::string>(std::string(*result)) : std::nullopt});
}

// kFault leaves the switch and shares the final return with any value that is not an enumerator,
// so a result always comes back.
SessionEnd SessionEndOf(ProgramEndCause cause) {
  switch (cause) {
    case ProgramEndCause::kFinished: return SessionEnd::kFinished;
    case ProgramEndCause::kBreak: return SessionEnd::kBreak;
    case ProgramEndCause::kEndOfInput: return SessionEnd::kEndOfInput;
    case ProgramEndCause::kDisplayLost: return SessionEnd::kDisplayLost;
    case ProgramEndCause::kFault: break;
  }
  return SessionEnd::kFault;
}

}  // namespace grating
