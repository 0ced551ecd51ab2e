// SPDX-License-Identifier: MIT
#include "platform/graphics/shown_frame.h"

#include <gtest/gtest.h>

#include "platform_test_support.h"

namespace grating {
namespace {

// Two frames, so that one of them can stand at the other's count of changes.
Framebuffer first_frame;
Framebuffer second_frame;

// What differs from the first frame at 5 changes in the standard palette, once shown, and what
// does not: the same frame, at the same count, in the same palette.
TEST(ShownFrame, AFrameDiffersUnlessItIsTheSameFrameAtTheSameCountInTheSamePalette) {
  enum class Before { kNothingShown, kShown, kShownThenForgotten };
  enum class Which { kFirst, kSecond };
  struct Case {
    const char* what;
    Before before;
    Which frame;
    std::uint64_t changes;
    int palette_entry_changed;  // -1: none
    bool differs;
  };
  constexpr Case kCases[] = {
      {"nothing shown yet", Before::kNothingShown, Which::kFirst, 5, -1, true},
      {"the frame shown, unchanged", Before::kShown, Which::kFirst, 5, -1, false},
      {"the frame shown, changed since", Before::kShown, Which::kFirst, 6, -1, true},
      {"the frame shown, its count lower", Before::kShown, Which::kFirst, 4, -1, true},
      {"another frame at the same count", Before::kShown, Which::kSecond, 5, -1, true},
      {"the first colour changed", Before::kShown, Which::kFirst, 5, 0, true},
      {"the last colour changed", Before::kShown, Which::kFirst, 5, kColourCount - 1, true},
      {"the frame shown, then forgotten", Before::kShownThenForgotten, Which::kFirst, 5, -1, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    first_frame.changes = 5;
    ShownFrame shown;
    if (c.before != Before::kNothingShown) shown.Remember(first_frame, test::kStandardPalette);
    if (c.before == Before::kShownThenForgotten) shown.Forget();

    Framebuffer& frame = c.frame == Which::kFirst ? first_frame : second_frame;
    frame.changes = c.changes;
    Palette palette = test::kStandardPalette;
    if (c.palette_entry_changed >= 0) palette[c.palette_entry_changed].blue ^= 1;
    EXPECT_EQ(shown.Differs(frame, palette), c.differs);

    // Once remembered, that frame as it stands is no longer new.
    shown.Remember(frame, palette);
    EXPECT_FALSE(shown.Differs(frame, palette));
    EXPECT_EQ(shown.frame(), &frame);
    EXPECT_EQ(shown.palette(), palette);
  }
}

TEST(ShownFrame, AForgottenFrameIsNone) {
  ShownFrame shown;
  EXPECT_EQ(shown.frame(), nullptr);
  shown.Remember(first_frame, test::kStandardPalette);
  shown.Forget();
  EXPECT_EQ(shown.frame(), nullptr);
}

}  // namespace
}  // namespace grating
