// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "optics/real6.h"

namespace grating {

struct PictureReading;  // what a drawn picture shows (screens/picture_reading.h)

// The columns that one band of a filter's picture fills on each side of the slit: inner is the
// column nearest the slit, outer the farthest.
struct BandColumns {
  int right_inner;
  int right_outer;
  int left_inner;
  int left_outer;
};

// The readings a student may honestly take of one band: from the ruler mark at or just nearer
// the slit than the band's inner column to the mark at or just beyond its outer column, the span
// of both sides, and always the distances of the band's lines (so that the right answer, and the
// ruler value rounded from it, is never refused); and what the calculator prints for the two
// ends. Centimetres to 2 decimals.
struct ReadingRange {
  std::string from_cm;
  std::string to_cm;
  std::string result_from;  // the calculator's number for from_cm, in metres
  std::string result_to;
  int from_hundredths_cm = 0;  // from_cm and to_cm in hundredths of a centimetre
  int to_hundredths_cm = 0;
};

// One row of the answer key: a spectral line of a filter in one order, for the lens FocalLength.
// The texts are empty where the maximum does not exist; the ruler's and the readings also where
// the picture does not draw that band (its outer line lies beyond the field).
struct KeyRow {
  std::uint16_t filter;
  std::uint16_t order;
  Real6 wavelength;
  std::optional<Real6> distance;  // the exercise's position of the maximum
  std::string wavelength_nm;      // whole nanometres
  std::string distance_m;         // metres to 10 decimals, as the calculator is then given it
  std::string ruler_cm;           // centimetres to 2 decimals
  std::string calculated;         // what the calculator prints for the order and distance_m
  std::optional<ReadingRange> readings;
};

// The row of one line of `filter` in `order`; `outer_wavelength` is the pair's Lambda2, whose
// maximum decides whether the picture draws the band. Without readings.
KeyRow MakeKeyRow(std::uint16_t filter, std::uint16_t order, Real6 wavelength,
                  Real6 outer_wavelength);

// The bands that a filter's picture draws in the band colour, nearest the slit first (order 1,
// then 2, then 3 where drawn), on each side of the slit. Nothing when the two sides do not show
// the same number of bands.
std::optional<std::vector<BandColumns>> BandsInPicture(const PictureReading& picture,
                                                       std::uint8_t band_colour);

// The readings of a band against the ruler's marks as a picture's reading gives them (each mark
// 0.25 cm on from the last), with the calculator's results for `order`. Nothing when a band edge
// lies beyond the last mark.
std::optional<ReadingRange> ReadingsOf(const BandColumns& band, const std::vector<int>& marks,
                                       std::uint16_t order);

// `range` widened so that it holds each of `distances` (metres): its ends moved out to the whole
// hundredths of a centimetre at or beyond them, with the calculator's results for `order`.
ReadingRange HoldingDistances(const ReadingRange& range, const std::vector<Real6>& distances,
                              std::uint16_t order);

// Every row: the filters 1 to 6, within each the orders 1 to 3, within each its one or two lines,
// with the readings of every band that the filter's picture draws (the pictures are drawn here,
// with the exercise's own graphics, for FocalLength).
std::vector<KeyRow> AnswerKey();

// The filter's name as the filter menu gives it (UTF-8).
std::string FilterName(std::uint16_t filter);

// The grating the exercise computes with, for headings: lines per millimetre and period in µm.
std::string GratingLinesPerMillimetre();
std::string GratingPeriodMicrometres();

// What a heading says about the key: the focal length as typed and the date it was made.
struct KeyHeading {
  std::string_view focal_length;
  std::string date;  // YYYY-MM-DD
};

// The key of one focal length for printing: a heading with the focal length as typed, the grating
// and the date, aligned columns, notes (UTF-8).
std::string KeyTable(const KeyHeading& heading, const std::vector<KeyRow>& rows);

// The CSV header line (without its line end).
extern const std::string_view kKeyCsvHeader;
// The key's rows as CSV lines under kKeyCsvHeader (UTF-8, LF line ends), each beginning with
// the focal length as typed and ending with the value FocalLength holds.
std::string KeyCsvRows(std::string_view focal_length, const std::vector<KeyRow>& rows);

}  // namespace grating
