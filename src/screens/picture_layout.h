// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "optics/extended.h"

// Where the pictures draw what, and in which colours: the one table the pictures are drawn from
// and their reader reads by.
namespace grating {

// The colours the pictures draw in besides the filters' own.
namespace colours {
inline constexpr std::uint8_t kBlack = 0;
inline constexpr std::uint8_t kBrown = 6;
inline constexpr std::uint8_t kWhite = 15;
}  // namespace colours

// The slit's centre column, and the screen's scale: pixels per metre of distance from it.
inline constexpr int CentreColumn = 325;
inline constexpr int PixelsPerMetre = 2800;
// The extended value nearest to 0.1 m: 0xCCCCCCCCCCCCCCCD x 2^-67, just above 0.1.
inline constexpr Extended FieldLimit = ExtendedFromBits(0x3FFB, 0xCCCCCCCCCCCCCCCD);
// The rows the slit and the bands fill, and the row through their middle that the reader reads.
inline constexpr int BandTop = 53;
inline constexpr int BandBottom = 277;
inline constexpr int kBandMiddleRow = (BandTop + BandBottom) / 2;
// The slit fills the centre column and this many columns on each side of it.
inline constexpr int kSlitHalfWidth = 1;
// The slit's colour in the overview of all filters; a filter's picture draws it in the filter's.
inline constexpr std::uint8_t kOverviewSlitColour = colours::kWhite;

// The frame around the field, one pixel wide: its sides stand FieldLimit left and right of the
// centre, its top and bottom lines two rows clear of the bands.
inline constexpr int FrameColour = colours::kBrown;
inline constexpr int kFrameLeft = 45;
inline constexpr int kFrameRight = 605;
inline constexpr int kFrameTop = 50;
inline constexpr int kFrameBottom = 280;
// The fill pattern of the slit and the bands.
inline constexpr int kSolidFill = 1;

// The centimetre ruler under a filter's field: an axis across the frame's width with a mark every
// kMarkSpacing columns out from the centre, kMarksEachSide on each side; every
// kMarksPerCentimetre-th mark is long and labelled with its centimetres.
inline constexpr std::uint8_t kRulerColour = colours::kWhite;
inline constexpr int kRulerRow = 300;
inline constexpr int kMarkSpacing = 7;  // columns: 2.5 mm at PixelsPerMetre
inline constexpr int kMarksEachSide = 40;
inline constexpr int kMarksPerCentimetre = 4;
inline constexpr int kMarkHundredthsOfCentimetre = 100 / kMarksPerCentimetre;
// A short mark reaches this many rows above and below the axis, a long one kLongMarkReach.
inline constexpr int kShortMarkReach = 3;
inline constexpr int kLongMarkReach = 5;
// The row the reader finds the marks on: every mark crosses it, the axis does not.
inline constexpr int kMarkRow = kRulerRow - 1;
// A label's top row, and how far left of its mark its left edge stands.
inline constexpr int kRulerLabelRow = 310;
inline constexpr int kRulerLabelOffset = 3;
// The legend of the mark spacing, in the frame's colour: its text's left edge and top row.
inline constexpr int kLegendColumn = 50;
inline constexpr int kLegendRow = 400;

static_assert(kMarkSpacing * kMarksEachSide == kFrameRight - CentreColumn,
              "the ruler's outermost marks stand on the frame's sides");
static_assert(kMarkSpacing * 10'000 == kMarkHundredthsOfCentimetre * PixelsPerMetre,
              "a mark's columns are its hundredths of a centimetre at PixelsPerMetre");

}  // namespace grating
