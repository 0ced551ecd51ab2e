// SPDX-License-Identifier: MIT
#include "screens/picture_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "optics/apparatus.h"
#include "platform/text/number_text.h"
#include "screens/observation_field.h"

namespace grating {
namespace {

constexpr int kBandRow = (BandTop + BandBottom) / 2;
// The ruler: its axis row, in white, with a mark every 7 columns (2.5 mm) from the centre.
constexpr int kAxisRow = 300;
constexpr std::uint8_t kWhite = 15;
constexpr int kMarkSpacing = 7;
constexpr int kSlitHalfWidth = 1;

// A run of one colour along the band row: `inner` is its column nearest the slit.
struct Band {
  std::uint8_t colour;
  int inner;
  int outer;
};

// The bands on one side of the slit, from the slit outwards; `step` is +1 right, -1 left.
std::vector<Band> BandsOnSide(const Framebuffer& frame, int step) {
  std::vector<Band> bands;
  const int first = CentreColumn + step * (kSlitHalfWidth + 1);
  const int end = step > 0 ? kFrameRight : kFrameLeft;
  for (int x = first; x != end; x += step) {
    const std::uint8_t colour = frame.At(x, kBandRow);
    if (colour == 0) continue;
    if (!bands.empty() && bands.back().colour == colour && bands.back().outer == x - step) {
      bands.back().outer = x;
    } else {
      bands.push_back({colour, x, x});
    }
  }
  return bands;
}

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
std::vector<int> Orders(const std::vector<Band>& bands) {
  std::vector<int> orders;
  std::array<int, 256> seen{};  // the bands of each colour so far
  for (const Band& band : bands) orders.push_back(++seen[band.colour]);
  return orders;
}

// A ruler mark's distance from the centre in centimetres, with a decimal comma: 3,25.
std::string MarkText(int mark) {
  static constexpr std::string_view kQuarters[] = {"", ",25", ",5", ",75"};
  return IntegerToText(mark / 4) + std::string(kQuarters[mark % 4]);
}

// The marks nearest the slit and farthest from it that enclose a band, counted from the centre.
int InnerMark(const Band& band) { return std::abs(band.inner - CentreColumn) / kMarkSpacing; }
int OuterMark(const Band& band) {
  return (std::abs(band.outer - CentreColumn) + kMarkSpacing - 1) / kMarkSpacing;
}

std::string OverviewText(std::string_view title, const std::vector<Band>& right,
                         const std::vector<Band>& left) {
  std::vector<std::uint8_t> colours;
  for (std::uint16_t filter = 1; filter <= FilterColours.size(); ++filter)
    colours.push_back(static_cast<std::uint8_t>(FilterColours[filter]));
  for (const std::vector<Band>* side : {&right, &left}) {
    for (const Band& band : *side) {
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
                                       [colour](const Band& band) { return band.colour == colour; });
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

std::string FilterText(std::string_view title, const std::vector<Band>& right,
                       const std::vector<Band>& left) {
  std::string text(title);
  const std::vector<Band>& any = right.empty() ? left : right;
  if (!any.empty()) text += ", " + NameOf(any.front().colour);
  text += ", линейка в сантиметрах от центра";
  const std::vector<int> right_orders = Orders(right);
  const std::vector<int> left_orders = Orders(left);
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
        const Band& band = (*side)[i];
        if (!bands.empty()) bands += "; ";
        const int inner = InnerMark(band);
        const int outer = OuterMark(band);
        bands += "порядок " + IntegerToText(order) + ", " + name + ": ";
        // A band of one column on a mark lies on it; any other lies between two.
        bands += inner == outer ? "на делении " + MarkText(inner) + " см"
                                : "между " + MarkText(inner) + " и " + MarkText(outer) + " см";
      }
    }
  }
  return text + (bands.empty() ? ". Полос нет." : ". " + bands + ".");
}

}  // namespace

std::string PictureText(std::string_view title_utf8, const Framebuffer& frame) {
  const std::vector<Band> right = BandsOnSide(frame, +1);
  const std::vector<Band> left = BandsOnSide(frame, -1);
  const bool has_ruler = frame.At(CentreColumn, kAxisRow) == kWhite;
  return has_ruler ? FilterText(title_utf8, right, left) : OverviewText(title_utf8, right, left);
}

}  // namespace grating
