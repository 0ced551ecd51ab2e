// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "optics/real6.h"
#include "platform/program_end/program_end.h"

namespace grating {

// The student's protocol: what one session of the exercise took and gave, kept so that the
// teacher can mark it. The dialogues record into it; the program writes it out when it ends.
//
// Its text is UTF-8 with LF line ends, one fact a line, a Russian heading before a colon:
//
//   Протокол работы: длина волны света по дифракционной решётке
//   Версия: 1
//   Начало: 2027-01-05 10:15:02 +0300
//   Студент: "Иванов Иван"
//   Учётная запись: "ivanov"
//   Фокусное расстояние, введено: "0.3"
//   Фокусное расстояние, хранится: 0.300000000000 м (7F 9A 99 99 99 19)
//   Светофильтр: 5
//   Расчёт 1: порядок "1", расстояние "0.0349", длина волны "5.778"
//   Расчёт 2: порядок "0", расстояние "0.03", отказ
//   Конец: 2027-01-05 10:31:40 +0300, код выхода 0, работа завершена
//
// The title and the version line come first; the other lines follow in this order and any of
// them may be missing (a session broken off at the first prompt has no focal length). Each
// "Светофильтр" line is one filter whose picture was shown, in the order shown; each "Расчёт"
// line one pass of the calculator, numbered from 1: the order and the distance as typed and the
// number exactly as printed after "Длина волны =" (blanks included), or "отказ" where the
// calculator refused. The stored focal length is given to 12 decimals for reading and as the six
// bytes of the stored real in memory order (hexadecimal), which are what counts. The end line
// says how the session ended (see SessionEnd). A text in double quotes is written as it was typed
// or given, with \" for a double quote, \\ for a backslash and \xHH for a control character.
// A line that begins with "#", and an empty line, are skipped when the protocol is read, as is a
// byte order mark before the title; CR LF line ends are taken too.
inline constexpr int kProtocolVersion = 1;

// How a session ended, as the end line says it.
enum class SessionEnd : std::uint8_t {
  kFinished,     // "работа завершена": the last stage left with q
  kBreak,        // "прервана клавишей Ctrl-C"
  kEndOfInput,   // "ввод закончился"
  kDisplayLost,  // "потеряна связь с экраном"
  kFault,        // "прервана ошибкой"
};

// How a session ended, from why the program ended.
SessionEnd SessionEndOf(ProgramEndCause cause);

struct CalculatorPass {
  std::string order_entry;            // as typed (code page 866)
  std::string distance_entry;
  std::optional<std::string> result;  // as printed; nothing for a refusal
};

struct SessionProtocol {
  std::string started;  // "YYYY-MM-DD HH:MM:SS +ZZZZ"
  std::string student;  // UTF-8
  std::string login;    // UTF-8
  std::optional<std::string> focal_length_entry;  // code page 866
  std::optional<Real6> focal_length_stored;
  std::vector<std::uint16_t> filters;
  std::vector<CalculatorPass> passes;
  // Filled in when the session ends.
  std::string ended;
  std::optional<SessionEnd> end;
  int exit_code = 0;
};

// The protocol's text.
std::string FormatProtocol(const SessionProtocol& protocol);

// The protocol a text holds, or the number of the first line (from 1) that is not as
// FormatProtocol writes it.
struct ProtocolReading {
  std::optional<SessionProtocol> protocol;
  int bad_line = 0;
};
ProtocolReading ReadProtocol(std::string_view text);

// The end line's words for how a session ended (UTF-8).
std::string_view SessionEndWords(SessionEnd end);

// Global: the protocol that the dialogues record into, none until the program names one (tests
// and the teacher's programs record nothing).
void RecordInto(SessionProtocol* protocol);
// What the dialogues record; each does nothing while no protocol is named.
void RecordFocalLength(std::string_view entry, Real6 stored);
void RecordFilter(std::uint16_t filter);
void RecordCalculatorPass(std::string_view order_entry, std::string_view distance_entry,
                          std::optional<std::string_view> result);

}  // namespace grating
