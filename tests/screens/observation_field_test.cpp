// SPDX-License-Identifier: MIT
#include "screens/observation_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>

#include "picture_test_support.h"
#include "platform/console/console.h"
#include "platform/text/cp866.h"
#include "platform/graphics/driver_file.h"
#include "real6_test_support.h"
#include "screens/pictures.h"
#include "support/expected_texts.h"

namespace grating {
namespace {

using namespace picture_test;

using test::Decimal;
using test::HexFloat;

TEST(FieldLimit, IsTheExtendedNearestToOneTenth) {
  const std::uint64_t significand = FieldLimit.significand;
  EXPECT_EQ(significand, 0xCCCCCCCCCCCCCCCDu);
  EXPECT_EQ(FieldLimit.sign_exponent, 0x3FFB);  // 2^-4: 0.1 = 1.6 x 2^-4
  // Ten times the significand against 2^67 = 10 x 0.1 x 2^67: 2 units above, while the next lower
  // significand would lie 8 units below; so FieldLimit is the nearest and lies just above 0.1.
  __extension__ typedef unsigned __int128 Wide;
  // With exponent 2^-4 and 63 fraction bits, FieldLimit is its significand times 2^-67. Ten times
  // 0.1 is therefore 2^67 in these units, a number that needs more than 64 bits.
  const Wide ten_tenths = Wide{1} << 67;
  EXPECT_EQ(Wide{significand} * 10 - ten_tenths, 2u);
  // The operands swap sides because the type is unsigned: a significand on the wrong side of 0.1
  // would wrap to a huge difference and fail the check.
  EXPECT_EQ(ten_tenths - Wide{significand - 1} * 10, 8u);
}

TEST(WholeColumns, RoundGoesToTheNearestWithTiesToEvenAndTruncDropsTheFraction) {
  struct Case {
    Extended value;
    std::int32_t round;
    std::int32_t trunc;
  };
  // Round sends ties to the even neighbour for either sign, so -3.5 gives -4 but -2.5 gives -2,
  // while Trunc moves towards zero. The last four values lie 2^-55 from a half, though doubles of
  // this size are 2^-44 apart: going through a double would turn the value just below 417.5 into a
  // tie and give 418 instead of 417.
  const Case kCases[] = {
      {Decimal("417.5"), 418, 417},
      {Decimal("418.5"), 418, 418},
      {Decimal("-3.5"), -4, -3},
      {Decimal("-2.5"), -2, -2},
      {Decimal("418.82"), 419, 418},
      {Decimal("-3.49"), -3, -3},
      {Decimal("417.2799"), 417, 417},
      {Decimal("551.5519"), 552, 551},
      {Decimal("0.5"), 0, 0},
      {Decimal("-0.5"), 0, 0},
      {Decimal("605.0"), 605, 605},
      // The neighbours of a half: only the exact half is a tie.
      {HexFloat("0xD0BFFFFFFFFFFFFFp-55"), 417, 417},  // just below 417.5
      {HexFloat("0xD0C0000000000001p-55"), 418, 417},  // just above 417.5
      {HexFloat("0xD13FFFFFFFFFFFFFp-55"), 418, 418},  // just below 418.5
      {HexFloat("0xD140000000000001p-55"), 419, 418},  // just above 418.5
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << test::Double(c.value));
    ExtendedFlags flags;
    EXPECT_EQ(Round(c.value, flags), c.round);
    EXPECT_EQ(Trunc(c.value, flags), c.trunc);
    // One flags object serves both calls, so neither may raise a flag, even where a fraction is
    // lost as with 418.82.
    EXPECT_FALSE(flags.Any());
  }
}

TEST(ColumnValues, AreRoundedToExtendedAfterTheProductAndAfterTheSum) {
  // Expected results are given as raw bits, with exponents biased by 16383. For zero,
  // 0xA280000000000000 with 0x4007 is 1.26953125 x 2^8 = 325, the slit's centre. FieldLimit gives
  // 605 and 45, the frame's sides, which fits 325 plus or minus 2800 times the distance.
  struct Case {
    const char* what;
    Extended p;
    std::uint64_t right_significand;
    int right_exponent;
    std::uint64_t left_significand;
    int left_exponent;
  };
  const Case kCases[] = {
      {"zero", Decimal("0.0"), 0xA280000000000000u, 0x4007, 0xA280000000000000u, 0x4007},
      {"FieldLimit", FieldLimit, 0x9740000000000000u, 0x4008, 0xB400000000000000u, 0x4004},
      // MaximumPosition of 546 nm, order 1, focal length 0.3: bytes 7C 06 7E 03 FE 06.
      {"a Real6 distance", Widen(Real6{{0x7C, 0x06, 0x7E, 0x03, 0xFE, 0x06}}),
       0xD0A3D231930D0000u, 16391, 0xE8B85B9CD9E60000u, 16390},
      // Full 64-bit distances whose product must be rounded before the sum: rounding only once
      // would end one unit lower on the right, and on the left for the second.
      {"product rounded (right)", ExtendedFromBits(16383 - 5, 0x9ECE0B9211E20B8Fu),
       0xD8C76CF46D1CC2F4u, 16391, 0xD871261725C67A19u, 16390},
      {"product rounded (left)", ExtendedFromBits(16383 - 5, 0xB2899387269E0D37u),
       0xDF8605ECB1B30584u, 16391, 0xCAF3F4269C99F4F8u, 16390},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ExtendedFlags flags;
    const Extended right = RightColumn(c.p, flags);
    const Extended left = LeftColumn(c.p, flags);
    EXPECT_FALSE(flags.Any());
    // Bits are compared rather than nearby values, because a rounding step left out shifts the
    // result by a single unit.
    EXPECT_EQ(right.significand, c.right_significand);
    EXPECT_EQ(right.sign_exponent, c.right_exponent);
    EXPECT_EQ(left.significand, c.left_significand);
    EXPECT_EQ(left.sign_exponent, c.left_exponent);
  }
}

TEST(FieldTest, DistancesUpToFieldLimitAreInside) {
  struct Case {
    const char* what;
    Extended p;
    bool inside;
  };
  // The limit itself is inside. Real6 values near 0.1 are 2^-43 apart, about 1.1e-13, so the last
  // two cases are neighbours on either side of the limit and no Real6 equals it.
  const Case kCases[] = {
      {"zero", Decimal("0.0"), true},
      {"FieldLimit", FieldLimit, true},
      {"the next extended above",
       grating::ExtendedFromBits(FieldLimit.sign_exponent, FieldLimit.significand + 1), false},
      // The Real6 nearest to 0.1 lies about 2.3e-14 above it.
      {"Real6 nearest to 0.1", Widen(Real6{{0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}}), false},
      {"the next smaller Real6", Widen(Real6{{0x7D, 0xCC, 0xCC, 0xCC, 0xCC, 0x4C}}), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(InsideField(c.p), c.inside);
  }
}

class ObservationField : public PictureTest {};

TEST_F(ObservationField, OpensGraphicsModeWithTheFrameAndTheSlitInTheCallersColour) {
  // None of these is the frame's brown or the background's black, so a slit or bar in the wrong
  // colour shows.
  constexpr std::uint8_t kColours[] = {15, 2, 9, 4};
  for (std::uint8_t colour : kColours) {
    SCOPED_TRACE(static_cast<int>(colour));
    // Text is put on the console first, so that the empty screen checked below means something was
    // cleared.
    console_.Write("text of the dialogue before\r\n");
    DrawObservationField(colour);
    ASSERT_TRUE(GraphicsModeOpen());
    EXPECT_EQ(console_.screen().Utf8(), "");
    const Framebuffer& screen = GraphicsScreen();
    ExpectField(screen, BandRow(colour, {}));
    // Rows 49 and 281 touch the frame from outside; an all-zero row is black across the full
    // width.
    for (int y : {0, 49, 281, 479}) EXPECT_EQ(RowOf(screen, y), Row{}) << "row " << y;

    // The caller goes on drawing in the frame's colour, and its bars in its own colour.
    Line(0, 0, 3, 0);
    // Neither Line nor Bar is given a colour, so these pixels show the drawing colours that
    // DrawObservationField left set.
    Bar(0, 1, 0, 1);
    EXPECT_EQ(GraphicsScreen().At(3, 0), kBrown);
    EXPECT_EQ(GraphicsScreen().At(0, 1), colour);
    // Closing here lets the next colour start from text mode again.
    CloseGraph();
  }
}

TEST_F(ObservationField, WithoutGraphicsTheProgramEndsWithTheMessageOnTheClearedScreen) {
  enum class Setup { kNoAdapter, kNoDriverFile, kInvalidDriverFile };
  struct Case {
    const char* what;
    Setup setup;
    int result;
  };
  constexpr Case kCases[] = {
      {"no adapter", Setup::kNoAdapter, grNotDetected},
      {"no driver file", Setup::kNoDriverFile, grFileNotFound},
      {"invalid driver file", Setup::kInvalidDriverFile, grInvalidDriver},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    test::TemporaryFolder folder("grating-screens");
    const auto build_folder = std::filesystem::current_path();
    switch (c.setup) {
      case Setup::kNoAdapter:
        // This replaces the display made in SetUp, so display_ must not be read in this case.
        PrepareGraphics(nullptr);
        break;
      case Setup::kNoDriverFile:
        std::filesystem::current_path(folder.path());
        break;
      case Setup::kInvalidDriverFile:
        // The file is found but holds just a first line and an end, which must be reported
        // differently from a missing file.
        folder.Write(std::string(kDriverFileName), "grating-graphics-driver 1\nend\n");
        std::filesystem::current_path(folder.path());
        break;
    }
    UseFakeConsole(console_);
    console_.Write("Введите фокусное расстояние\r\n0.3\r\n"_cp866);
    const std::optional<int> exit_code = test::ExitCodeOf(ShowAllFilters);
    // The folder is restored before the checks, so nothing later runs inside the temporary one.
    std::filesystem::current_path(build_folder);
    EXPECT_EQ(exit_code, 1);
    // Exit code and message are the same in the three cases; this result tells the causes apart.
    EXPECT_EQ(GraphResult(), c.result);
    EXPECT_EQ(console_.screen().Utf8(), expected::kGraphicsNotInitialized);
    // Positions count from zero: the message fills row 0 and the cursor waits at the start of the
    // next row.
    EXPECT_EQ(console_.screen().cursor_row(), 1);
    EXPECT_EQ(console_.screen().cursor_column(), 0);
    if (c.setup != Setup::kNoAdapter) {
      EXPECT_EQ(display_->open_count(), 0);
      EXPECT_TRUE(display_->frames().empty());
    }
    // The framework runs these two once per test, not per case. Calling them here gives the next
    // case a reset program state and a new display, with display_ pointing to it; the framework's
    // own TearDown matches the last SetUp.
    PictureTest::TearDown();
    PictureTest::SetUp();
  }
}

}  // namespace
}  // namespace grating
