// SPDX-License-Identifier: MIT
#include "teacher/answer_key.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

#include "optics/apparatus.h"
#include "optics/extended.h"
#include "platform/text/number_text.h"
#include "rules/entry_text.h"
#include "screens/observation_field.h"
#include "screens/picture_layout.h"
#include "screens/picture_reading.h"
#include "screens/pictures.h"
#include "teacher/internal/picture_capture.h"

namespace grating {
namespace {

// Builds the teacher's answer key from the apparatus settings. AnswerKey draws each filter's
// picture, reads its band columns and ruler marks back off the pixels, turns them into reading
// ranges, and attaches these to rows computed from the spectral lines. KeyTable and KeyCsvRows
// only lay out finished rows. FocalLength is shared state: it must be set before AnswerKey runs
// and still hold the same value when KeyCsvRows writes it beside those rows.
constexpr int kDistanceDecimals = 10;
constexpr int kRulerDecimals = 2;
constexpr int kStoredFocalLengthDecimals = 16;
constexpr Extended kNanometresPerMetre = ExtendedFromInteger(1'000'000'000);
constexpr Extended kCentimetresPerMetre = ExtendedFromInteger(100);
constexpr Extended kMetresPerMillimetre = ExtendedFromBits(0x3FF5, 0x83126E978D4FDF3B);  // 1e-3
constexpr Extended kMicrometresPerMetre = ExtendedFromInteger(1'000'000);
constexpr Extended kHundredthsOfCentimetrePerMetre = ExtendedFromInteger(10'000);

// Characters, not bytes, of a UTF-8 text.
std::size_t Width(const std::string& text) {
  // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
  // characters: "нм" is four bytes and gives 2.
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A text already wider than the column comes back unchanged; the min keeps the unsigned
// subtraction from wrapping round to a huge count of blanks.
std::string Padded(const std::string& text, std::size_t width, bool right_aligned) {
  const std::string blanks(width - std::min(width, Width(text)), ' ');
  return right_aligned ? blanks + text : text + blanks;
}

// A count of hundredths as a decimal text with two decimals ("3.25"), or divided by a further
// hundred with four ("0.0325").
std::string Hundredths(int hundredths, int decimals) {
  // The count must be zero or more, as a sign is not handled. 325 with four decimals gives 325 /
  // 10000 = 0 and the remainder 325, padded to "0325", hence "0.0325".
  const int scale = decimals == 2 ? 100 : 10000;
  std::string fraction = IntegerToText(hundredths % scale);
  // Restores the zeros that the integer text drops: 305 leaves the remainder 5, which must become
  // "05" to give "3.05" and not "3.5".
  fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
  return IntegerToText(hundredths / scale) + "." + fraction;
}

// The calculator gets texts, as if typed, so its result follows from the rounded digits and not
// from the full-precision distance. A refused entry gives an empty text.
std::string CalculatorResult(std::uint16_t order, const std::string& distance_m) {
  const std::optional<Extended> y = CalculatorWavelength(IntegerToText(order), distance_m);
  return y ? CalculatorNumber(*y) : std::string();
}

// The whole hundredths of a centimetre at or below and at or above a distance in metres (the
// same where it lies on one). The product by 10000 is exact: 40 significant bits and 14.
std::pair<int, int> HundredthsAround(Real6 distance) {
  ExtendedFlags flags;
  const Extended hundredths = Multiply(Widen(distance), kHundredthsOfCentimetrePerMetre, flags);
  // Counts up from zero, so the distance must not be negative. 0.03247 m is 324.7 hundredths and
  // gives 324 and 325; 0.0625 m is exactly 625 and gives 625 twice.
  int below = 0;
  while (LessOrEqual(ExtendedFromInteger(below + 1), hundredths)) ++below;
  const bool on_one = Compare(ExtendedFromInteger(below), hundredths) == 0;
  return {below, on_one ? below : below + 1};
}

// Both units are written from the same integers, so they cannot disagree: 325 is "3.25" in the
// range and "0.0325" for the calculator. The integers are kept so that HoldingDistances can widen
// the range without parsing texts.
ReadingRange RangeOf(int from_hundredths, int to_hundredths, std::uint16_t order) {
  ReadingRange range;
  range.from_cm = Hundredths(from_hundredths, 2);
  range.to_cm = Hundredths(to_hundredths, 2);
  range.result_from = CalculatorResult(order, Hundredths(from_hundredths, 4));
  range.result_to = CalculatorResult(order, Hundredths(to_hundredths, 4));
  range.from_hundredths_cm = from_hundredths;
  range.to_hundredths_cm = to_hundredths;
  return range;
}

// For an empty or all-blank text the search gives npos, and the erase then leaves an empty text.
std::string WithoutLeadingBlanks(std::string text) {
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

}  // namespace

std::string FilterName(std::uint16_t filter) { return std::string(FilterNames[filter]); }

// One millimetre divided by the period; a period of 1e-5 m would give 100.
std::string GratingLinesPerMillimetre() {
  ExtendedFlags flags;
  return RealToText(Divide(kMetresPerMillimetre, GratingPeriod, flags), 0, 0);
}

std::string GratingPeriodMicrometres() {
  ExtendedFlags flags;
  return RealToText(Multiply(GratingPeriod, kMicrometresPerMetre, flags), 0, 0);
}

// The wavelength text is filled before the early return, so a row whose maximum does not exist
// still names its line.
KeyRow MakeKeyRow(std::uint16_t filter, std::uint16_t order, Real6 wavelength,
                  Real6 outer_wavelength) {
  KeyRow row{filter, order, wavelength, MaximumPosition(wavelength, order), {}, {}, {}, {}, {}};
  ExtendedFlags flags;  // no product here can fault
  row.wavelength_nm = RealToText(Multiply(Widen(wavelength), kNanometresPerMetre, flags), 0, 0);
  if (!row.distance) return row;
  const Extended distance = Widen(*row.distance);
  row.distance_m = RealToText(distance, 0, kDistanceDecimals);
  // The pictures draw a band only when its outer line's maximum lies inside the field.
  const std::optional<Real6> outer = MaximumPosition(outer_wavelength, order);
  // The test is on the pair's outer line, not on this row's own. An inner line inside the field
  // whose partner lies outside therefore keeps its distance and calculator result but gets no
  // ruler value.
  if (outer && InsideField(Widen(*outer))) {
    row.ruler_cm = RealToText(Multiply(distance, kCentimetresPerMetre, flags), 0, kRulerDecimals);
  }
  // Takes the printed distance, so the key shows what comes out when exactly those digits are
  // entered.
  row.calculated = CalculatorResult(order, row.distance_m);
  return row;
}

std::optional<std::vector<BandColumns>> BandsInPicture(const PictureReading& picture,
                                                       std::uint8_t band_colour) {
  const auto of_colour = [band_colour](const std::vector<SeenBand>& side) {
    std::vector<SeenBand> bands;
    std::copy_if(side.begin(), side.end(), std::back_inserter(bands),
                 [band_colour](const SeenBand& band) { return band.colour == band_colour; });
    return bands;
  };
  const std::vector<SeenBand> right = of_colour(picture.right);
  const std::vector<SeenBand> left = of_colour(picture.left);
  // Bands are paired by position, so unequal counts would join different orders. Two empty sides
  // are equal and give an empty list, not nullopt.
  if (right.size() != left.size()) return std::nullopt;
  std::vector<BandColumns> bands;
  for (std::size_t k = 0; k < right.size(); ++k) {
    bands.push_back({right[k].inner, right[k].outer, left[k].inner, left[k].outer});
  }
  return bands;
}

std::optional<ReadingRange> ReadingsOf(const BandColumns& band, const std::vector<int>& marks,
                                       std::uint16_t order) {
  // Columns become offsets from the centre that grow outwards on both sides, which is why the
  // subtraction is reversed for the left.
  const std::optional<EnclosingMarks> right =
      MarksAround(marks, band.right_inner - CentreColumn, band.right_outer - CentreColumn);
  const std::optional<EnclosingMarks> left =
      MarksAround(marks, CentreColumn - band.left_inner, CentreColumn - band.left_outer);
  if (!right || !left) return std::nullopt;
  // The wider span wins, so a reading taken on either side fits. If the right side lies between
  // marks 12 and 14 and the left between 13 and 15, marks 12 to 15 are kept, which at 0.25 cm a
  // mark is 3.00 to 3.75 cm.
  const int first = std::min(right->nearer, left->nearer);
  const int last = std::max(right->farther, left->farther);
  return RangeOf(first * kMarkHundredthsOfCentimetre, last * kMarkHundredthsOfCentimetre, order);
}

// The ends only move outwards. With a range of 300 to 350, a distance of 299.4 hundredths moves
// the start to 299, while one of 325 changes nothing. Texts and calculator results are then
// rebuilt through RangeOf to match the new ends.
ReadingRange HoldingDistances(const ReadingRange& range, const std::vector<Real6>& distances,
                              std::uint16_t order) {
  int from = range.from_hundredths_cm;
  int to = range.to_hundredths_cm;
  for (const Real6 distance : distances) {
    const auto [below, above] = HundredthsAround(distance);
    from = std::min(from, below);
    to = std::max(to, above);
  }
  return RangeOf(from, to, order);
}

std::vector<KeyRow> AnswerKey() {
  std::vector<KeyRow> rows;
  PictureCapture capture;
  for (std::uint16_t f = 1; f <= SpectralLines.size(); ++f) {
    const LinePair& pair = SpectralLines[f];
    // A picture that could not be captured does not stop the key: bands stay empty and the
    // filter's rows are made without readings.
    const std::optional<CapturedPicture> picture = capture.Capture([f] { ShowFilterSpectrum(f); });
    std::vector<BandColumns> bands;
    std::vector<int> marks;
    if (picture) {
      const PictureReading seen = ReadPicture(picture->framebuffer);
      // Sides that do not match count as no bands, so here too the rows only lose their readings.
      bands = BandsInPicture(seen, static_cast<std::uint8_t>(FilterColours[f]))
                  .value_or(std::vector<BandColumns>());
      marks = seen.marks;
    }
    for (std::size_t i = 1; i <= Orders.size(); ++i) {
      std::optional<ReadingRange> readings;
      // Orders counts from 1 and bands from 0, and the k-th band out from the slit is taken as the
      // k-th order. With two bands drawn, the third order gets no readings.
      if (i <= bands.size()) readings = ReadingsOf(bands[i - 1], marks, Orders[i]);
      // A drawn band's lines both have their maxima inside the field.
      if (readings) {
        // The band runs from one line of the pair to the other, so both lines share one range, and
        // it must hold both their distances.
        std::vector<Real6> distances;
        for (const Real6 line : {pair.Lambda1, pair.Lambda2}) {
          if (const std::optional<Real6> distance = MaximumPosition(line, Orders[i])) {
            distances.push_back(*distance);
          }
        }
        readings = HoldingDistances(*readings, distances, Orders[i]);
      }
      rows.push_back(MakeKeyRow(f, Orders[i], pair.Lambda1, pair.Lambda2));
      rows.back().readings = readings;
      // Where the pair holds the same wavelength twice, the filter has a single line and gets one
      // row per order instead of two equal ones.
      if (!(pair.Lambda2 == pair.Lambda1)) {
        rows.push_back(MakeKeyRow(f, Orders[i], pair.Lambda2, pair.Lambda2));
        rows.back().readings = readings;
      }
    }
  }
  return rows;
}

std::string KeyTable(const KeyHeading& heading, const std::vector<KeyRow>& rows) {
  constexpr std::size_t kColumns = 8;
  // The order here must match the cells pushed below, since columns are joined by index alone.
  const std::array<std::string, kColumns> headings = {
      "Светофильтр", "Порядок", "Линия, нм", "Расстояние, м", "Линейка, см",
      "Калькулятор, 1E-7 м", "Отсчёты, см", "Принять, 1E-7 м"};
  std::vector<std::array<std::string, kColumns>> cells;
  for (const KeyRow& row : rows) {
    std::string readings;
    std::string accepted;
    if (row.readings) {
      readings = row.readings->from_cm + " - " + row.readings->to_cm;
      // The calculator's padding would leave gaps around the dash; the separate calculator column
      // keeps it, being right-aligned anyway.
      accepted = WithoutLeadingBlanks(row.readings->result_from) + " - " +
                 WithoutLeadingBlanks(row.readings->result_to);
    }
    cells.push_back({IntegerToText(row.filter) + " " + FilterName(row.filter),
                     IntegerToText(row.order), row.wavelength_nm, row.distance_m, row.ruler_cm,
                     row.calculated, readings, accepted});
  }
  std::array<std::size_t, kColumns> widths{};
  for (std::size_t k = 0; k < kColumns; ++k) {
    // Widths are in characters because Cyrillic letters take two bytes each, and byte counts would
    // push the columns out of line.
    widths[k] = Width(headings[k]);
    for (const auto& line : cells) widths[k] = std::max(widths[k], Width(line[k]));
  }
  const auto line_of = [&widths](const std::array<std::string, kColumns>& line) {
    std::string text;
    for (std::size_t k = 0; k < kColumns; ++k) {
      if (k > 0) text += "  ";
      text += Padded(line[k], widths[k], k > 0);
    }
    return text + "\n";
  };

  std::string text = "Ответы: фокусное расстояние линзы " + std::string(heading.focal_length) +
                     " м; решётка " + GratingLinesPerMillimetre() + " штрихов на мм (период " +
                     GratingPeriodMicrometres() + " мкм); " + heading.date + "\n\n";
  text += line_of(headings);
  for (const auto& line : cells) text += line_of(line);
  text +=
      "\nРасстояние: от центра щели до максимума, как его считает упражнение.\n"
      "Линейка: то же расстояние в сантиметрах; пусто, если картинка не рисует эту полосу:\n"
      "эта линия лежит за краем поля, или там лежит вторая линия её пары (полоса светофильтра\n"
      "идёт от одной линии до другой).\n"
      "Калькулятор: число, которое калькулятор напишет после \"Длина волны =\" для этого\n"
      "порядка и этого расстояния в метрах.\n"
      "Отсчёты: какие отсчёты по линейке честно взять для этой полосы картинки: от штриха у её\n"
      "края со стороны щели до штриха за её дальним краем (штрихи через 0.25 см), по обе\n"
      "стороны щели, и всегда само расстояние линий полосы и значение линейки (поэтому край\n"
      "может не лежать на штрихе). Принять: что калькулятор напишет для двух крайних\n"
      "отсчётов; ответ студента между ними засчитывается.\n";
  return text;
}

// These 13 names must stay in step, in number and order, with the fields KeyCsvRows joins.
extern const std::string_view kKeyCsvHeader =
    "focal_m,filter,name,order,line_nm,distance_m,ruler_cm,calculated_1e-7m,reading_from_cm,"
    "reading_to_cm,result_from_1e-7m,result_to_1e-7m,focal_stored_m";

std::string KeyCsvRows(std::string_view focal_length, const std::vector<KeyRow>& rows) {
  // Read from FocalLength at this call, not from the rows, and repeated on every line.
  const std::string stored = RealToText(Widen(FocalLength), 0, kStoredFocalLengthDecimals);
  std::string text;
  for (const KeyRow& row : rows) {
    // A row without readings takes the default range, whose empty texts keep the commas and so the
    // column count.
    const ReadingRange readings = row.readings.value_or(ReadingRange{});
    text += std::string(focal_length) + "," + IntegerToText(row.filter) + "," +
            FilterName(row.filter) + "," + IntegerToText(row.order) + "," + row.wavelength_nm +
            "," + row.distance_m + "," + row.ruler_cm + "," + WithoutLeadingBlanks(row.calculated) +
            "," + readings.from_cm + "," + readings.to_cm + "," +
            WithoutLeadingBlanks(readings.result_from) + "," +
            WithoutLeadingBlanks(readings.result_to) + "," + stored + "\n";
  }
  return text;
}

}  // namespace grating
