// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rules/session_protocol.h"
#include "teacher/roster.h"

namespace grating {

// A table as a value, for the terminal, a CSV file or a spreadsheet alike: its columns (a Russian
// heading for people, a plain name for programs) and rows of cells. A number's cell keeps the
// text as shown and its value; any other cell has only the text.
struct TableCell {
  std::string text;
  std::optional<double> number;
};
struct TableColumn {
  std::string heading;   // UTF-8, Russian
  std::string csv_name;  // ASCII
};
struct Table {
  std::vector<TableColumn> columns;
  std::vector<std::vector<TableCell>> rows;
};

// What the marking says of one calculator pass.
enum class PassVerdict : std::uint8_t {
  kAccepted,       // "принят": the distance lies in the range of a band of the row's order
  kWrongOrder,     // "порядок неверен": only in a band of another order
  kOutsideRanges,  // "вне диапазонов": in no band's range
  kChanged,        // "изменён": the result shown does not follow from the entries
  kRefused,        // "отказ": the calculator refused it, as it refuses it again
};

struct MarkedPass {
  int number = 0;              // the pass's number in the protocol, from 1
  std::string order_entry;     // UTF-8, as typed
  std::string distance_entry;  // UTF-8, as typed
  std::optional<std::string> result;  // as the protocol gives it, blanks removed
  std::optional<std::string> recomputed;  // what the calculator gives for the entries
  PassVerdict verdict = PassVerdict::kOutsideRanges;
  std::uint16_t filter = 0;    // the band's filter and order: accepted, or of the wrong order
  std::uint16_t band_order = 0;
  std::string range_cm;        // that band's reading range, "3.25 - 3.50"
};

// Whether a student used the focal length the roster gave them.
enum class RosterVerdict : std::uint8_t {
  kOwn,        // "да": the stored focal length is the one the roster's value is stored as
  kOther,      // "нет": another one, or none stored
  kNotListed,  // "не из списка": no name of the roster is the protocol's student
};

struct RosterCheck {
  RosterVerdict verdict = RosterVerdict::kNotListed;
  std::string focal_length;  // the roster's value for the student ("0.287"); empty when not listed
};

struct MarkedProtocol {
  std::string file;
  SessionProtocol protocol;
  // False where the stored focal length is missing or does not follow from the one typed (the
  // rows are marked with the stored one all the same, where there is one).
  bool focal_length_follows = false;
  std::vector<MarkedPass> passes;
  int rows_given = 0;  // passes with a result
  int rows_accepted = 0;
  int filters_within_range = 0;  // of the six
  int refusals = 0;
  int changed = 0;
  std::optional<RosterCheck> roster;  // when marked with a roster (CheckRoster)
};

// Marks one protocol against the answer key of its stored focal length (FocalLength is set for
// the key and given back as it was).
MarkedProtocol MarkProtocol(const SessionProtocol& protocol, std::string file);

// The verdict's words (UTF-8).
std::string VerdictWords(PassVerdict verdict);
std::string RosterVerdictWords(RosterVerdict verdict);

// Finds the protocol's student in the roster (the name without the blanks and tabs around it,
// byte for byte the roster's name: case, "ё" and inner blanks count) and says whether the stored
// focal length is the value that the focal length entry stores for the roster's text.
RosterCheck CheckRoster(const SessionProtocol& protocol, const std::vector<RosterEntry>& roster);

// One row per protocol, numbered from 1: the file, who, the focal length, rows accepted and given, filters within
// range, refusals, changed rows, how the session ended; and, when the protocols were checked
// against a roster, the roster's focal length for the student and the roster's verdict.
Table ClassTable(const std::vector<MarkedProtocol>& marked);
// One row per calculator pass of every protocol (by its number), with its verdict.
Table PassTable(const std::vector<MarkedProtocol>& marked);

// A table in aligned columns under its headings (UTF-8), numbers to the right.
std::string TableText(const Table& table);
// A table as CSV (UTF-8, LF line ends): a header of the columns' CSV names, then the rows; a cell
// with a comma, a double quote or a line end is quoted.
std::string TableCsv(const Table& table);

}  // namespace grating
