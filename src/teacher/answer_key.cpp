#include "teacher/answer_key.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "optics/apparatus.h"
#include "optics/extended.h"
#include "rules/entry_text.h"
#include "platform/text/number_text.h"
#include "screens/observation_field.h"

namespace grating {
namespace {

constexpr int kDistanceDecimals = 10;
constexpr int kRulerDecimals = 2;
constexpr int kFocalLengthDecimals = 16;
constexpr Extended kNanometresPerMetre = ExtendedFromInteger(1'000'000'000);
constexpr Extended kCentimetresPerMetre = ExtendedFromInteger(100);

constexpr std::array<const char*, 6> kFilterNames = {
    "фиолетовый", "синий", "сине-зеленый", "зеленый", "желтый", "красный",
};

// Characters, not bytes, of a UTF-8 text.
std::size_t Width(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Padded(const std::string& text, std::size_t width, bool right_aligned) {
  const std::string blanks(width - std::min(width, Width(text)), ' ');
  return right_aligned ? blanks + text : text + blanks;
}

}  // namespace

std::string FilterName(std::uint16_t filter) { return kFilterNames.at(filter - 1U); }

KeyRow MakeKeyRow(std::uint16_t filter, std::uint16_t order, Real6 wavelength,
                  Real6 outer_wavelength) {
  KeyRow row{filter, order, wavelength, MaximumPosition(wavelength, order), {}, {}, {}, {}};
  ExtendedFlags flags;  // no product here can fault
  row.wavelength_nm = RealToText(Multiply(Widen(wavelength), kNanometresPerMetre, flags), 0, 0);
  if (!row.distance) return row;
  const Extended distance = Widen(*row.distance);
  row.distance_m = RealToText(distance, 0, kDistanceDecimals);
  // The pictures draw a band only when its outer line's maximum lies inside the field.
  const std::optional<Real6> outer = MaximumPosition(outer_wavelength, order);
  if (outer && InsideField(Widen(*outer))) {
    row.ruler_cm = RealToText(Multiply(distance, kCentimetresPerMetre, flags), 0, kRulerDecimals);
  }
  if (const auto y = CalculatorWavelength(IntegerToText(order), row.distance_m)) {
    row.calculated = CalculatorNumber(*y);
  }
  return row;
}

std::vector<KeyRow> AnswerKey() {
  std::vector<KeyRow> rows;
  for (std::uint16_t f = 1; f <= SpectralLines.size(); ++f) {
    const LinePair& pair = SpectralLines[f];
    for (std::size_t i = 1; i <= Orders.size(); ++i) {
      rows.push_back(MakeKeyRow(f, Orders[i], pair.Lambda1, pair.Lambda2));
      if (!(pair.Lambda2 == pair.Lambda1)) {
        rows.push_back(MakeKeyRow(f, Orders[i], pair.Lambda2, pair.Lambda2));
      }
    }
  }
  return rows;
}

std::string KeyTable(const std::vector<KeyRow>& rows) {
  constexpr std::size_t kColumns = 6;
  const std::array<std::string, kColumns> headings = {
      "Светофильтр", "Порядок", "Линия, нм", "Расстояние, м", "Линейка, см",
      "Калькулятор, 1E-7 м"};
  std::vector<std::array<std::string, kColumns>> cells;
  for (const KeyRow& row : rows) {
    cells.push_back({IntegerToText(row.filter) + " " + FilterName(row.filter),
                     IntegerToText(row.order), row.wavelength_nm, row.distance_m, row.ruler_cm,
                     row.calculated});
  }
  std::array<std::size_t, kColumns> widths{};
  for (std::size_t k = 0; k < kColumns; ++k) {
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

  std::string text = "Ответы: фокусное расстояние линзы " +
                     RealToText(Widen(FocalLength), 0, kFocalLengthDecimals) +
                     " м (так его хранит упражнение)\n\n";
  text += line_of(headings);
  for (const auto& line : cells) text += line_of(line);
  text +=
      "\nРасстояние: от центра щели до максимума, как его считает упражнение.\n"
      "Линейка: то же расстояние в сантиметрах; пусто, если полоса лежит за краем поля и на\n"
      "картинке её нет.\n"
      "Калькулятор: число, которое калькулятор напишет после \"Длина волны =\" для этого\n"
      "порядка и этого расстояния в метрах.\n";
  return text;
}

std::string KeyCsv(const std::vector<KeyRow>& rows) {
  std::string text = "filter,name,order,line_nm,distance_m,ruler_cm,calculated_1e-7m\n";
  for (const KeyRow& row : rows) {
    std::string calculated = row.calculated;
    calculated.erase(0, calculated.find_first_not_of(' '));
    text += IntegerToText(row.filter) + "," + FilterName(row.filter) + "," +
            IntegerToText(row.order) + "," + row.wavelength_nm + "," + row.distance_m + "," +
            row.ruler_cm + "," + calculated + "\n";
  }
  return text;
}

}  // namespace grating
