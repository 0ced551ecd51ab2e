// SPDX-License-Identifier: MIT
#include "platform/graphics/driver_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform_test_support.h"

namespace grating {
namespace {

// Checks the driver file parser against one complete text and a table of spoiled ones. The text
// below is both the expected content of the installed file and the base that Edited changes in one
// place, so a case made with it differs from a valid file only at that spot. ParseDriverFile gives
// an optional profile, which the tests check before they read its fields. A change to the
// installed file has to be repeated here, because the first test compares the two byte for byte.
constexpr char kValid[] =
    "grating-graphics-driver 1\n"
    "profile vga-640x480\n"
    "width 640\n"
    "height 480\n"
    "colours 16\n"
    "palette 0 000000\n"
    "palette 1 0000AA\n"
    "palette 2 00AA00\n"
    "palette 3 00AAAA\n"
    "palette 4 AA0000\n"
    "palette 5 AA00AA\n"
    "palette 6 AA5500\n"
    "palette 7 AAAAAA\n"
    "palette 8 555555\n"
    "palette 9 5555FF\n"
    "palette 10 55FF55\n"
    "palette 11 55FFFF\n"
    "palette 12 FF5555\n"
    "palette 13 FF55FF\n"
    "palette 14 FFFF55\n"
    "palette 15 FFFFFF\n"
    "end\n";

using test::kStandardPalette;

// kValid with its first `from` replaced by `to`.
std::string Edited(std::string_view from, std::string_view to) {
  std::string text = kValid;
  const std::size_t at = text.find(from);
  // A `from` that kValid does not hold fails the test and leaves the text as it was. Without this
  // check a mistyped case would hand the parser an unedited text.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(DriverFile, TheInstalledFileDescribesTheStandardScreen) {
  // The build folder, the tests' working directory, holds the file installed beside the program.
  std::ifstream file(std::string(kDriverFileName), std::ios::binary);
  // Stops here when the file cannot be opened, since the checks below would then only report an
  // empty text.
  ASSERT_TRUE(file) << "no " << kDriverFileName << " in the working directory";
  const std::string text(std::istreambuf_iterator<char>(file), {});
  EXPECT_EQ(text, kValid);
  const auto profile = ParseDriverFile(text);
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->name, "vga-640x480");
  EXPECT_EQ(profile->width, 640);
  EXPECT_EQ(profile->height, 480);
  EXPECT_EQ(profile->colours, 16);
  EXPECT_EQ(profile->palette, kStandardPalette);
}

TEST(DriverFile, PaletteColoursAreReadInEitherCase) {
  const auto profile = ParseDriverFile(Edited("palette 13 FF55FF", "palette 13 a1b2c3"));
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->palette[13], (Rgb{0xA1, 0xB2, 0xC3}));
  // A neighbouring entry keeps its standard colour, which shows that the edited value went to its
  // own index.
  EXPECT_EQ(profile->palette[12], kStandardPalette[12]);
}

TEST(DriverFile, AnythingElseIsInvalid) {
  struct Case {
    const char* what;
    std::string text;
  };
  // The zero-byte case gives its length of 11, ten characters and the zero, because a plain
  // literal would end before the zero and the case would hold a valid text. The last text is
  // longer than kLargestDriverFile by the whole length of kValid, whatever the limit is.
  const Case kCases[] = {
      {"empty", ""},
      {"another format", Edited("grating-graphics-driver 1", "grating-graphics-driver 2")},
      {"no format line", Edited("grating-graphics-driver 1\n", "")},
      {"format line with a trailing blank", Edited("driver 1\n", "driver 1 \n")},
      {"no profile", Edited("profile vga-640x480\n", "")},
      {"profile without a name", Edited("profile vga-640x480", "profile")},
      {"profile of two words", Edited("vga-640x480", "vga 640x480")},
      {"profile with a dot", Edited("vga-640x480", "vga.640x480")},
      {"profile name too long", Edited("vga-640x480", std::string(33, 'v'))},
      {"another width", Edited("width 640", "width 320")},
      {"another height", Edited("height 480", "height 350")},
      {"another colour count", Edited("colours 16", "colours 256")},
      {"leading zero", Edited("width 640", "width 0640")},
      {"two blanks", Edited("width 640", "width  640")},
      {"a tab", Edited("width 640", "width\t640")},
      {"settings out of order", Edited("width 640\nheight 480", "height 480\nwidth 640")},
      {"a colour missing", Edited("palette 15 FFFFFF\n", "")},
      {"colours out of order", Edited("palette 3 00AAAA\npalette 4 AA0000",
                                      "palette 4 AA0000\npalette 3 00AAAA")},
      {"a colour twice", Edited("palette 4 AA0000", "palette 3 AA0000")},
      {"a seventeenth colour", Edited("end\n", "palette 16 FFFFFF\nend\n")},
      {"five hexadecimal digits", Edited("palette 1 0000AA", "palette 1 000AA")},
      {"seven hexadecimal digits", Edited("palette 1 0000AA", "palette 1 0000AAA")},
      {"not hexadecimal", Edited("palette 1 0000AA", "palette 1 0000AG")},
      {"no end line", Edited("end\n", "")},
      {"cut in the end line", Edited("end\n", "en")},
      {"end without a line feed", Edited("end\n", "end")},
      {"something after the end", Edited("end\n", "end\nwidth 640\n")},
      {"a blank line", Edited("width 640\n", "width 640\n\n")},
      {"a comment", Edited("width 640\n", "width 640\n# comment\n")},
      {"carriage returns", Edited("width 640\n", "width 640\r\n")},
      {"upper-case key", Edited("width 640", "WIDTH 640")},
      {"a zero byte", Edited("height 480", std::string("height 480\0", 11))},
      {"far too long", std::string(kValid) + std::string(kLargestDriverFile, ' ')},
  };
  for (const Case& c : kCases) {
    // All cases fail on the same line below, so the trace is what tells them apart.
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ParseDriverFile(c.text));
  }
}

}  // namespace
}  // namespace grating
