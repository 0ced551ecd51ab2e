#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "optics/real6.h"

namespace grating {

// One row of the answer key: a spectral line of a filter in one order, for the lens FocalLength.
// The texts are empty where the maximum does not exist; the ruler's also where the picture does
// not draw that band (its outer line lies beyond the field).
struct KeyRow {
  std::uint16_t filter;
  std::uint16_t order;
  Real6 wavelength;
  std::optional<Real6> distance;  // MaximumPosition
  std::string wavelength_nm;      // whole nanometres
  std::string distance_m;         // metres to 10 decimals, as the calculator is then given it
  std::string ruler_cm;           // centimetres to 2 decimals
  std::string calculated;         // what the calculator prints for the order and distance_m
};

// The row of one line of `filter` in `order`; `outer_wavelength` is the pair's Lambda2, whose
// maximum decides whether the picture draws the band.
KeyRow MakeKeyRow(std::uint16_t filter, std::uint16_t order, Real6 wavelength,
                  Real6 outer_wavelength);

// Every row: the filters 1 to 6, within each the orders 1 to 3, within each its one or two lines.
std::vector<KeyRow> AnswerKey();

// The filter's name as the filter menu gives it (UTF-8).
std::string FilterName(std::uint16_t filter);

// The key for printing: a heading with the focal length, aligned columns, notes (UTF-8).
std::string KeyTable(const std::vector<KeyRow>& rows);
// The key as CSV with the header
// filter,name,order,line_nm,distance_m,ruler_cm,calculated_1e-7m (UTF-8, LF line ends).
std::string KeyCsv(const std::vector<KeyRow>& rows);

}  // namespace grating
