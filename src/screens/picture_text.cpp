// SPDX-License-Identifier: MIT
#include "screens/picture_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "optics/apparatus.h"
#include "platform/text/number_text.h"
#include "screens/picture_layout.h"
#include "screens/picture_reading.h"

namespace grating {
namespace {

enum class Letter { kSmall, kCapital };

// A name with its first letter, a small Cyrillic one, made a capital.
std::string Capitalised(std::string_view name) {
  std::string text(name);
  if (text.size() < 2) return text;
  const auto lead = static_cast<unsigned char>(text[0]);
  const auto trail = static_cast<unsigned char>(text[1]);
  if (lead == 0xD0 && trail >= 0xB0 && trail <= 0xBF) {  // а..п
    text[1] = static_cast<char>(trail - 0x20);
  } else if (lead == 0xD1 && trail >= 0x80 && trail <= 0x8F) {  // р..я
    text[0] = static_cast<char>(0xD0);
    text[1] = static_cast<char>(trail + 0x20);
  }
  return text;
}

// A filter's colour by the filter menu's name for it.
std::string NameOf(std::uint8_t colour, Letter first = Letter::kSmall) {
  const bool capital = first == Letter::kCapital;
  for (std::uint16_t filter = 1; filter <= FilterColours.size(); ++filter) {
    if (FilterColours[filter] == colour)
      return capital ? Capitalised(FilterNames[filter]) : std::string(FilterNames[filter]);
  }
  return (capital ? "Цвет " : "цвет ") + IntegerToText(colour);
}

// The order of each band: its place among the bands of its colour on its side, from the slit.
std::vector<int> BandOrders(const std::vector<SeenBand>& bands) {
  std::vector<int> orders;
  std::array<int, 256> seen{};  // the bands of each colour so far
  for (const SeenBand& band : bands) orders.push_back(++seen[band.colour]);
  return orders;
}

// A ruler mark's distance from the centre in centimetres, with a decimal comma: 3,25.
std::string MarkText(int mark) {
  static_assert(kMarksPerCentimetre == 4, "the marks are quarters of a centimetre");
  static constexpr std::string_view kQuarters[] = {"", ",25", ",5", ",75"};
  return IntegerToText(mark / kMarksPerCentimetre) +
         std::string(kQuarters[mark % kMarksPerCentimetre]);
}

// Where a band lies against the ruler: on a mark when it is one column on it, else between the
// two marks that enclose it.
std::string PlaceText(const SeenBand& band, const std::vector<int>& marks) {
  const std::optional<EnclosingMarks> around = MarksAround(
      marks, std::abs(band.inner - CentreColumn), std::abs(band.outer - CentreColumn));
  if (!around) return "";
  return around->nearer == around->farther
             ? ": на делении " + MarkText(around->nearer) + " см"
             : ": между " + MarkText(around->nearer) + " и " + MarkText(around->farther) + " см";
}

std::string OverviewText(std::string_view title, const std::vector<SeenBand>& right,
                         const std::vector<SeenBand>& left) {
  std::vector<std::uint8_t> colours;
  for (std::uint16_t filter = 1; filter <= FilterColours.size(); ++filter)
    colours.push_back(static_cast<std::uint8_t>(FilterColours[filter]));
  for (const std::vector<SeenBand>* side : {&right, &left}) {
    for (const SeenBand& band : *side) {
      if (std::find(colours.begin(), colours.end(), band.colour) == colours.end()) {
        colours.push_back(band.colour);
      }
    }
  }
  std::string text(title);
  text += ".";
  for (const std::uint8_t colour : colours) {
    std::string sides;
    for (const auto& [bands, side] : {std::pair{&right, "справа"}, std::pair{&left, "слева"}}) {
      const auto count = std::count_if(bands->begin(), bands->end(),
                                       [colour](const SeenBand& band) { return band.colour == colour; });
      if (count == 0) continue;
      if (!sides.empty()) sides += "; ";
      sides += std::string(side) + (count == 1 ? " порядок" : " порядки");
      for (int order = 1; order <= count; ++order) {
        sides += (order == 1 ? " " : ", ") + IntegerToText(order);
      }
    }
    if (sides.empty()) continue;
    // Appended piece by piece: GCC 12 warns falsely of overlapping copies in " " + a string.
    text += ' ';
    text += NameOf(colour, Letter::kCapital);
    text += ": ";
    text += sides;
    text += '.';
  }
  return text;
}

std::string FilterText(std::string_view title, const std::vector<SeenBand>& right,
                       const std::vector<SeenBand>& left, const std::vector<int>& marks) {
  std::string text(title);
  const std::vector<SeenBand>& any = right.empty() ? left : right;
  if (!any.empty()) text += ", " + NameOf(any.front().colour);
  text += ", линейка в сантиметрах от центра";
  const std::vector<int> right_orders = BandOrders(right);
  const std::vector<int> left_orders = BandOrders(left);
  std::string bands;
  int highest = 0;
  for (const std::vector<int>* orders : {&right_orders, &left_orders}) {
    for (const int order : *orders) highest = std::max(highest, order);
  }
  for (int order = 1; order <= highest; ++order) {
    for (const auto& [side, orders, name] :
         {std::tuple{&right, &right_orders, "справа"}, std::tuple{&left, &left_orders, "слева"}}) {
      for (std::size_t i = 0; i < side->size(); ++i) {
        if ((*orders)[i] != order) continue;
        const SeenBand& band = (*side)[i];
        if (!bands.empty()) bands += "; ";
        bands += "порядок " + IntegerToText(order) + ", " + name + PlaceText(band, marks);
      }
    }
  }
  return text + (bands.empty() ? ". Полос нет." : ". " + bands + ".");
}

}  // namespace

std::string PictureText(std::string_view title_utf8, const Framebuffer& frame) {
  const PictureReading seen = ReadPicture(frame);
  return seen.ruler ? FilterText(title_utf8, seen.right, seen.left, seen.marks)
                    : OverviewText(title_utf8, seen.right, seen.left);
}

}  // namespace grating
