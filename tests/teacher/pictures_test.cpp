// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "picture_test_support.h"
#include "platform/graphics/driver_file.h"
#include "platform/graphics/graph.h"
#include "platform/text/cp866.h"
#include "screens/pictures.h"
#include "support/fake_display.h"
#include "support/program_state.h"
#include "teacher/built_in_driver.h"
#include "teacher/exercise_pictures.h"
#include "teacher/print_picture.h"
#include "teacher_test_support.h"

namespace grating::teacher_test {
namespace {

using test::TemporaryFolder;

const char* const kPictureNames[] = {"overview.png", "filter-1.png", "filter-2.png",
                                     "filter-3.png", "filter-4.png", "filter-5.png",
                                     "filter-6.png"};

// The file shows the frame: each pixel of the framebuffer as a scale x scale square of its
// palette index, under the frame's palette, which is the standard one.
void ExpectPicture(const std::filesystem::path& path, const FakeDisplay::Frame& frame, int scale) {
  SCOPED_TRACE(path.filename().string());
  const std::optional<DecodedPng> png = DecodePng(path);
  ASSERT_TRUE(png);
  ASSERT_EQ(png->colour_type, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(png->bit_depth, 8);
  ASSERT_EQ(png->width, kScreenWidth * scale);
  ASSERT_EQ(png->height, kScreenHeight * scale);
  EXPECT_EQ(png->palette, std::vector<Rgb>(frame.palette.begin(), frame.palette.end()));
  EXPECT_EQ(frame.palette, test::kStandardPalette);
  int differing = 0;
  for (int y = 0; y < png->height; ++y) {
    for (int x = 0; x < png->width; ++x) {
      if (png->At(x, y) != frame.framebuffer.At(x / scale, y / scale)) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
}

// Every file, for the screen or for paper, names in its tEXt chunks the picture, the focal
// length as typed and the program's version.
void ExpectTexts(const DecodedPng& png, std::size_t picture, const std::string& focal_length) {
  const std::string title = png.texts.count("Title") ? png.texts.at("Title") : "";
  if (picture == 0) {
    EXPECT_EQ(title, "grating: all filters, orders 1-3");
  } else {
    EXPECT_EQ(title.find("grating: filter " + std::to_string(picture) + " ("), 0U) << title;
  }
  EXPECT_EQ(png.texts.count("Focal length") ? png.texts.at("Focal length") : "",
            focal_length + " m");
  EXPECT_EQ(png.texts.count("Software") ? png.texts.at("Software") : "",
            std::string("grating-pictures ") + GRATING_VERSION);
}

class PicturesTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetProgramState(); }
};

TEST_F(PicturesTest, EachFileIsTheFrameTheExerciseShows) {
  struct Case {
    const char* focal_length;
    std::vector<std::string> scale_arguments;
    int scale;
  };
  const Case kCases[] = {
      {"0.3", {}, 1},
      {"0.25", {"--scale", "2"}, 2},
      {"0.35", {"--scale=1"}, 1},
      {"3e-1", {"--scale", "8"}, 8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.focal_length) + " scale " + std::to_string(c.scale));
    const std::vector<FakeDisplay::Frame> frames = ExerciseFrames(c.focal_length);
    ASSERT_EQ(frames.size(), 7U);
    TemporaryFolder folder("grating-pictures-test");
    const std::filesystem::path target = folder.path() / "new" / "pictures";
    std::vector<std::string> arguments = {c.focal_length, target.string()};
    arguments.insert(arguments.end(), c.scale_arguments.begin(), c.scale_arguments.end());
    const Finished run = RunProgram(kPicturesProgram, arguments);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(target)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected(std::begin(kPictureNames), std::end(kPictureNames));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    for (std::size_t k = 0; k < frames.size(); ++k) {
      ExpectPicture(target / kPictureNames[k], frames[k], c.scale);
      const std::optional<DecodedPng> png = DecodePng(target / kPictureNames[k]);
      ASSERT_TRUE(png);
      ExpectTexts(*png, k, c.focal_length);
    }
  }
}

// The relative luminance of a colour and the contrast of two, as for text on a background.
double Luminance(const Rgb& colour) {
  const auto linear = [](std::uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}
double Contrast(const Rgb& a, const Rgb& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// On paper the black background is white and white is black; every other colour stands out on
// white paper as large text does (contrast 3 or more), though on the screen the light ones do
// not; and the colours one picture shows (the filters', the frame's, the ruler's) stay apart.
TEST(PrintPaletteTest, TheBackgroundIsWhiteAndEveryColourReadsOnIt) {
  const Rgb kWhite{255, 255, 255};
  EXPECT_EQ(kPrintPalette[0], kWhite);
  EXPECT_EQ(kPrintPalette[15], (Rgb{0, 0, 0}));
  for (int i = 1; i < kColourCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(Contrast(kPrintPalette[static_cast<std::size_t>(i)], kWhite), 3.0);
  }
  EXPECT_LT(Contrast(test::kStandardPalette[14], kWhite), 3.0) << "yellow needs no darkening?";
  std::vector<int> shown = {6, 15};
  for (std::uint16_t f = 1; f <= 6; ++f) shown.push_back(FilterColours[f]);
  for (std::size_t a = 0; a < shown.size(); ++a) {
    for (std::size_t b = a + 1; b < shown.size(); ++b) {
      SCOPED_TRACE(std::to_string(shown[a]) + " and " + std::to_string(shown[b]));
      EXPECT_NE(kPrintPalette[static_cast<std::size_t>(shown[a])],
                kPrintPalette[static_cast<std::size_t>(shown[b])]);
    }
  }
}

// Every letter of every caption has a glyph: none would be left blank.
TEST(PrintPaletteTest, EveryCaptionLetterHasAGlyph) {
  for (std::uint16_t f = 0; f <= 6; ++f) {
    for (const std::string& line : PictureCaption(f, "0.123456789e+0-")) {
      SCOPED_TRACE(line);
      for (const char32_t c : Utf8ToCodePoints(line)) {
        const std::optional<Glyph> glyph = CaptionGlyph(c);
        ASSERT_TRUE(glyph) << static_cast<std::uint32_t>(c);
        if (c != U' ') {
          EXPECT_NE(*glyph, Glyph{}) << static_cast<std::uint32_t>(c);
        }
      }
    }
  }
  EXPECT_EQ(CaptionGlyph(U'ё'), std::nullopt);
}

// For paper fitted to A4 portrait: the print palette, the picture's pixels unchanged, the caption
// under it naming the focal length and the filter, and a size that prints about 17 cm wide.
TEST_F(PicturesTest, PrintedPicturesHaveAWhiteBackgroundACaptionAndAPrintingSize) {
  const std::vector<FakeDisplay::Frame> frames = ExerciseFrames("0.3");
  ASSERT_EQ(frames.size(), 7U);
  TemporaryFolder folder("grating-print-test");
  const Finished run = RunProgram(kPicturesProgram, {"--print-fit", "0.3", folder.path().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    SCOPED_TRACE(kPictureNames[k]);
    const std::optional<DecodedPng> png = DecodePng(folder.path() / kPictureNames[k]);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->palette, std::vector<Rgb>(kPrintPalette.begin(), kPrintPalette.end()));
    ASSERT_EQ(png->width, 1920);
    ASSERT_TRUE(png->pixels_per_metre);
    EXPECT_EQ(*png->pixels_per_metre, 11811U);  // 300 per inch
    const double width_cm = 100.0 * png->width / *png->pixels_per_metre;
    EXPECT_GT(width_cm, 16.0);
    EXPECT_LT(width_cm, 17.5);
    ExpectTexts(*png, k, "0.3");
    const std::vector<std::string> caption = PictureCaption(static_cast<std::uint16_t>(k), "0.3");
    const IndexedImage expected = PrintImage(frames[k].framebuffer, caption);
    ASSERT_EQ(png->height, expected.height * 3);
    ASSERT_GT(expected.height, kScreenHeight);
    int differing_picture = 0;
    int differing_caption = 0;
    int caption_ink = 0;
    int caption_other = 0;
    for (int y = 0; y < png->height; ++y) {
      for (int x = 0; x < png->width; ++x) {
        const std::uint8_t pixel = png->At(x, y);
        if (y / 3 < kScreenHeight) {
          differing_picture += pixel != frames[k].framebuffer.At(x / 3, y / 3) ? 1 : 0;
        } else {
          differing_caption += pixel != expected.At(x / 3, y / 3) ? 1 : 0;
          caption_ink += pixel == 15 ? 1 : 0;
          caption_other += pixel != 15 && pixel != 0 ? 1 : 0;
        }
      }
    }
    EXPECT_EQ(differing_picture, 0);
    EXPECT_EQ(differing_caption, 0);
    EXPECT_GT(caption_ink, 0);
    EXPECT_EQ(caption_other, 0) << "the caption is black on white only";
  }
  // The caption's words.
  EXPECT_EQ(PictureCaption(4, "0.3"),
            (std::vector<std::string>{"Фокусное расстояние 0.3 м", "светофильтр 4 (зеленый)",
                                      "порядки 1–3"}));
  EXPECT_EQ(PictureCaption(0, "3e-1").at(1), "все светофильтры");
}

// A caption read back from the pixels of a printed picture, without the printing code's layout:
// the band below the picture in screen pixels (each a block of kPrintScale x kPrintScale dots of
// one colour), its lines found as runs of rows with ink apart, each line's letters as glyphs
// drawn twice as large side by side, each cell matched by its shape against the letters a
// caption may hold.
struct ReadCaption {
  std::vector<std::string> lines;  // UTF-8; a cell that matches no letter is '#'
  int blocks_not_whole = 0;        // print blocks of more than one colour
  int ink = 0;                     // black screen pixels in the band
  int ink_in_letters = 0;          // of them, those that the letters read account for
  int other_colours = 0;           // pixels neither white paper nor black ink
};

// The characters a caption may hold, each with its glyph.
std::vector<std::pair<char32_t, Glyph>> CaptionAlphabet() {
  std::vector<std::pair<char32_t, Glyph>> alphabet;
  std::vector<char32_t> characters;
  for (char32_t c = 0x20; c <= 0x7E; ++c) characters.push_back(c);
  for (char32_t c = U'А'; c <= U'я'; ++c) characters.push_back(c);
  characters.push_back(U'–');
  for (const char32_t c : characters) {
    if (const std::optional<Glyph> glyph = CaptionGlyph(c)) alphabet.emplace_back(c, *glyph);
  }
  return alphabet;
}

// Reads the caption of `png`, a printed picture; `expected` (a line each) only chooses among the
// letters of the same shape (Cyrillic а and Latin a).
ReadCaption ReadPrintedCaption(const DecodedPng& png, const std::vector<std::string>& expected) {
  constexpr int kDots = kPrintScale;
  constexpr int kDoubled = 2;  // each glyph pixel a square of 2 x 2 screen pixels
  constexpr int kCell = kGlyphWidth * kDoubled;
  ReadCaption read;
  const int width = png.width / kDots;
  const int height = png.height / kDots - kScreenHeight;
  std::vector<std::uint8_t> band(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const auto ink = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < width && y < height &&
           band[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x)] == 15;
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t colour = png.At(x * kDots, (kScreenHeight + y) * kDots);
      for (int dy = 0; dy < kDots; ++dy)
        for (int dx = 0; dx < kDots; ++dx)
          if (png.At(x * kDots + dx, (kScreenHeight + y) * kDots + dy) != colour) {
            ++read.blocks_not_whole;
            dy = dx = kDots;
          }
      band[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x)] = colour;
      read.ink += colour == 15 ? 1 : 0;
      read.other_colours += colour != 15 && colour != 0 ? 1 : 0;
    }
  }
  // Lines: runs of rows with ink, apart by at least two blank rows.
  std::vector<std::pair<int, int>> lines;  // first and last row
  for (int y = 0, blank = 0; y < height; ++y) {
    bool any = false;
    for (int x = 0; x < width && !any; ++x) any = ink(x, y);
    if (!any) {
      ++blank;
      continue;
    }
    if (lines.empty() || blank >= 2) lines.emplace_back(y, y);
    lines.back().second = y;
    blank = 0;
  }
  const std::vector<std::pair<char32_t, Glyph>> alphabet = CaptionAlphabet();
  for (std::size_t line = 0; line < lines.size(); ++line) {
    const auto [top, bottom] = lines[line];
    int left = width;
    for (int y = top; y <= bottom; ++y)
      for (int x = 0; x < left; ++x)
        if (ink(x, y)) left = x;
    const std::u32string wanted =
        line < expected.size() ? Utf8ToCodePoints(expected[line]) : std::u32string{};
    // The glyphs' top left corner lies at most a cell above and left of the first ink; the
    // corner that reads every cell as a letter is the one.
    std::string best;
    int best_unread = -1;
    int best_ink = 0;
    for (int origin_y = top - kCell + 1; origin_y <= top; ++origin_y) {
      if (bottom >= origin_y + kCell) continue;
      for (int origin_x = left - kCell + 1; origin_x <= left; ++origin_x) {
        std::string text;
        int unread = 0;
        int letters_ink = 0;
        int last_ink_cell = -1;
        std::vector<std::string> cells;
        for (int cell = 0; origin_x + cell * kCell < width; ++cell) {
          Glyph glyph{};
          bool whole = true;
          int cell_ink = 0;
          for (int row = 0; row < kGlyphHeight; ++row)
            for (int column = 0; column < kGlyphWidth; ++column) {
              const int x = origin_x + cell * kCell + column * kDoubled;
              const int y = origin_y + row * kDoubled;
              const bool set = ink(x, y);
              for (int d = 0; d < kDoubled * kDoubled; ++d)
                whole = whole && ink(x + d % kDoubled, y + d / kDoubled) == set;
              if (set) glyph[static_cast<std::size_t>(row)] |= static_cast<std::uint8_t>(0x80 >> column);
              cell_ink += set ? kDoubled * kDoubled : 0;
            }
          std::string character = "#";
          if (whole) {
            const char32_t expected_here = static_cast<std::size_t>(cell) < wanted.size()
                                               ? wanted[static_cast<std::size_t>(cell)]
                                               : U' ';
            for (const auto& [c, shape] : alphabet) {
              if (shape != glyph) continue;
              if (character == "#" || c == expected_here) {
                character.clear();
                AppendUtf8(character, c);
              }
              if (c == expected_here) break;
            }
          }
          if (character == "#") ++unread;
          if (cell_ink > 0) last_ink_cell = cell;
          if (character != "#") letters_ink += cell_ink;
          cells.push_back(character);
        }
        for (int cell = 0; cell <= last_ink_cell; ++cell) text += cells[static_cast<std::size_t>(cell)];
        if (best_unread < 0 || unread < best_unread) {
          best = text;
          best_unread = unread;
          best_ink = letters_ink;
        }
      }
    }
    read.lines.push_back(best);
    read.ink_in_letters += best_ink;
  }
  return read;
}

// The printed caption, read back by the shapes of its letters, says the focal length, the
// filter and the orders on white paper: black letters side by side, no other ink in its band.
TEST_F(PicturesTest, PrintedCaptionsReadBackAsTheirWordsInBlackOnWhite) {
  const char* const kNames[] = {"фиолетовый", "синий",  "сине-зеленый",
                                "зеленый",    "желтый", "красный"};
  TemporaryFolder folder("grating-print-caption");
  const Finished run = RunProgram(kPicturesProgram, {"--print", "3.0e-1", folder.path().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (std::size_t k = 0; k < std::size(kPictureNames); ++k) {
    SCOPED_TRACE(kPictureNames[k]);
    const std::optional<DecodedPng> png = DecodePng(folder.path() / kPictureNames[k]);
    ASSERT_TRUE(png);
    ASSERT_EQ(png->width % kPrintScale, 0);
    ASSERT_EQ(png->height % kPrintScale, 0);
    ASSERT_GT(png->height / kPrintScale, kScreenHeight);
    const std::vector<std::string> expected = {
        "Фокусное расстояние 3.0e-1 м",
        k == 0 ? std::string("все светофильтры")
               : "светофильтр " + std::to_string(k) + " (" + kNames[k - 1] + ")",
        "порядки 1–3"};
    const ReadCaption read = ReadPrintedCaption(*png, expected);
    EXPECT_EQ(read.lines, expected);
    EXPECT_EQ(read.blocks_not_whole, 0);
    EXPECT_EQ(read.other_colours, 0);
    EXPECT_GT(read.ink, 0);
    EXPECT_EQ(read.ink_in_letters, read.ink) << "ink beside the letters";
  }
}

// At true size a centimetre of the ruler in the file, from one long tick to the next but three
// (0.25 cm apart), prints as a centimetre by the file's pHYs, at every scale; the pixels are those
// of the picture fitted to A4 portrait.
TEST_F(PicturesTest, PicturesPrintedAtTrueSizeHaveARulerOfRealCentimetres) {
  TemporaryFolder folder("grating-true-size");
  const Finished fitted = RunProgram(kPicturesProgram, {"0.3", (folder.path() / "fit").string(),
                                                        "--print-fit"});
  ASSERT_EQ(fitted.exit_code, 0) << fitted.err;
  const std::optional<DecodedPng> fit = DecodePng(folder.path() / "fit" / "filter-4.png");
  ASSERT_TRUE(fit);
  for (const int scale : {3, 1, 5}) {
    SCOPED_TRACE(scale);
    const std::filesystem::path target = folder.path() / std::to_string(scale);
    std::vector<std::string> arguments = {"--print", "0.3", target.string()};
    if (scale != 3) arguments.push_back("--scale=" + std::to_string(scale));
    const Finished run = RunProgram(kPicturesProgram, arguments);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::optional<DecodedPng> png = DecodePng(target / "filter-4.png");
    ASSERT_TRUE(png);
    ASSERT_TRUE(png->pixels_per_metre);
    EXPECT_EQ(*png->pixels_per_metre, 2800U * static_cast<unsigned>(scale));
    // The ruler's ticks on the row where each is drawn (screen row 298), right of the slit.
    std::vector<int> ticks;
    const int row = 298 * scale + scale / 2;
    for (int x = 325 * scale; x < png->width; x += scale) {
      if (png->At(x, row) == 15) ticks.push_back(x);
    }
    ASSERT_GE(ticks.size(), 5U);
    const double centimetre = 100.0 * (ticks[4] - ticks[0]) / *png->pixels_per_metre;
    EXPECT_NEAR(centimetre, 1.0, 1e-9);
    // The picture needs A4 landscape (29.7 x 21 cm) and no more.
    const double width_cm = 100.0 * png->width / *png->pixels_per_metre;
    const double height_cm = 100.0 * png->height / *png->pixels_per_metre;
    EXPECT_GT(width_cm, 21.0) << "wider than A4 portrait";
    EXPECT_LT(width_cm, 29.7);
    EXPECT_LT(height_cm, 21.0);
    if (scale == 3) {
      EXPECT_EQ(png->width, fit->width);
      EXPECT_EQ(png->pixels, fit->pixels) << "the same picture, another size";
    }
  }
}

// Several focal lengths: a folder each, named as typed, holding that focal length's pictures;
// one refused among them writes nothing at all.
TEST_F(PicturesTest, SeveralFocalLengthsWriteAFolderEach) {
  TemporaryFolder folder("grating-several");
  // Named like a focal length, but given as a path it is a folder.
  const std::filesystem::path target = folder.path() / "0.35";
  const Finished run = RunProgram(kPicturesProgram, {"0.25", "3.5e-1", target.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(target)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"0.25", "3.5e-1"}));
  for (const char* focal_length : {"0.25", "3.5e-1"}) {
    SCOPED_TRACE(focal_length);
    const std::vector<FakeDisplay::Frame> frames = ExerciseFrames(focal_length);
    ASSERT_EQ(frames.size(), 7U);
    for (std::size_t k = 0; k < frames.size(); ++k) {
      ExpectPicture(target / focal_length / kPictureNames[k], frames[k], 1);
      const std::optional<DecodedPng> png = DecodePng(target / focal_length / kPictureNames[k]);
      ASSERT_TRUE(png);
      ExpectTexts(*png, k, focal_length);
      EXPECT_EQ(png->pixels_per_metre, std::nullopt);
    }
  }
  const std::filesystem::path refused = folder.path() / "refused";
  const Finished bad = RunProgram(kPicturesProgram, {"0.3", "0.36", refused.string()});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.err.find("\"0.36\""), std::string::npos) << bad.err;
  EXPECT_FALSE(std::filesystem::exists(refused));
}

// The programs carry the driver file of the build, so that no EGAVGA.BGI in the current folder
// is needed (the programs run in a folder without one).
TEST_F(PicturesTest, TheBuiltInDriverIsTheDriverFile) {
  const std::optional<DriverProfile> built_in = ParseDriverFile(kBuiltInDriverText);
  const std::optional<DriverProfile> file = ParseDriverFile(FileText(GRATING_DRIVER_SOURCE));
  ASSERT_TRUE(built_in);
  ASSERT_TRUE(file);
  EXPECT_EQ(built_in->name, file->name);
  EXPECT_EQ(built_in->palette, file->palette);
  EXPECT_EQ(built_in->palette, test::kStandardPalette);
}

// The refusals: exit code 2, a message naming the program on standard error, nothing on
// standard output and no folder made.
TEST_F(PicturesTest, RefusalsEndWithExitCode2AndAMessage) {
  TemporaryFolder folder("grating-refusals");
  const std::string target = (folder.path() / "pictures").string();
  struct Case {
    const char* program;
    std::vector<std::string> arguments;
    const char* message;
  };
  const std::string kFocalRefusal = "Некорректно задано фокусное расстояние линзы";
  const Case kCases[] = {
      {kKeyProgram, {}, "нужно фокусное расстояние линзы"},
      {kKeyProgram, {"--csv"}, "нужно фокусное расстояние линзы"},
      {kKeyProgram, {"0.3", "--tsv"}, "неизвестный ключ --tsv"},
      {kKeyProgram, {"0.24"}, kFocalRefusal.c_str()},
      {kKeyProgram, {"0.36"}, kFocalRefusal.c_str()},
      {kKeyProgram, {"0.3500000000002"}, kFocalRefusal.c_str()},  // stored above 0.35
      {kKeyProgram, {"-0.3"}, kFocalRefusal.c_str()},            // first character
      {kKeyProgram, {".3"}, kFocalRefusal.c_str()},
      {kKeyProgram, {" 0.3"}, kFocalRefusal.c_str()},
      {kKeyProgram, {"0.3 "}, kFocalRefusal.c_str()},             // not a number as a whole
      {kKeyProgram, {"0,3"}, kFocalRefusal.c_str()},
      {kKeyProgram, {"2e38"}, kFocalRefusal.c_str()},             // too large for a Real6
      {kKeyProgram, {""}, kFocalRefusal.c_str()},
      {kPicturesProgram, {"0.3"}, "нужны фокусное расстояние линзы"},
      {kPicturesProgram, {"0.3", target, "more"}, kFocalRefusal.c_str()},  // a folder is no focal length
      {kPicturesProgram, {"0.4", target}, kFocalRefusal.c_str()},
      {kPicturesProgram, {"0.3m", target}, kFocalRefusal.c_str()},
      {kPicturesProgram, {"0.3", target, "--scale", "0"}, "нужно число от 1 до 8"},
      {kPicturesProgram, {"0.3", target, "--scale", "9"}, "нужно число от 1 до 8"},
      {kPicturesProgram, {"0.3", target, "--scale", "x"}, "нужно число от 1 до 8"},
      {kPicturesProgram, {"0.3", target, "--scale=02"}, "нужно число от 1 до 8"},
      {kPicturesProgram, {"0.3", target, "--scale"}, "нужно число от 1 до 8"},
      {kPicturesProgram, {"0.3", ""}, "имя папки пусто"},
      // A forgotten folder: the last focal length is no folder, named as typed.
      {kPicturesProgram, {"0.25", "0.3", "0.35"}, "«0.35» - это фокусное расстояние"},
      {kPicturesProgram, {"0.3", "0.30"}, "«0.30» - это фокусное расстояние"},
      {kPicturesProgram, {"0.3", target, "--print", "--print-fit"}, "--print и --print-fit вместе"},
  };
  for (const Case& c : kCases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += "[" + a + "]";
    SCOPED_TRACE(std::string(c.program) + " " + shown);
    const Finished run = RunProgram(c.program, c.arguments);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    const std::string name = std::filesystem::path(c.program).filename().string();
    EXPECT_EQ(run.err.find(name + ": "), 0U) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(target));
  }
}

TEST_F(PicturesTest, HelpIsInRussianAndEnglish) {
  for (const char* program : {kKeyProgram, kPicturesProgram}) {
    SCOPED_TRACE(program);
    const Finished run = RunProgram(program, {"0.3", "--help"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    const std::string name = std::filesystem::path(program).filename().string();
    EXPECT_NE(run.out.find("Использование: " + name + " ФОКУС"), std::string::npos);
    EXPECT_NE(run.out.find("Usage: " + name + " FOCAL"), std::string::npos);
    // The teacher's words, not the program's inner names.
    for (const char* internal : {"MaximumPosition", "FocalLength", "SpectralLines", "GratingPeriod",
                                 "ShowFilterSpectrum", "ShowAllFilters", "CalculatorWavelength"}) {
      EXPECT_EQ(run.out.find(internal), std::string::npos) << internal;
    }
  }
  for (const char* program : {kKeyProgram, kPicturesProgram}) {
    SCOPED_TRACE(program);
    const Finished run = RunProgram(program, {"0.3", "--version", "--help"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, std::filesystem::path(program).filename().string() + " " + GRATING_VERSION + "\n");
  }
  const Finished key = RunProgram(kKeyProgram, {"--help"});
  EXPECT_NE(key.out.find("focal_m,filter,name,order,line_nm,distance_m,ruler_cm,calculated_1e-7m,\n"
                         "           reading_from_cm,reading_to_cm,result_from_1e-7m,result_to_1e-7m,"
                         "focal_stored_m"),
            std::string::npos);
  const Finished pictures = RunProgram(kPicturesProgram, {"-h"});
  EXPECT_NE(pictures.out.find("--scale N"), std::string::npos);
}

// A folder that cannot be made or written: exit code 2, a message naming the folder, and no file
// of this run left in it, whole or cut short.
TEST_F(PicturesTest, AFolderThatCannotBeWrittenGetsNothing) {
  TemporaryFolder folder("grating-unwritable");
  folder.Write("a-file", "text");
  // Permissions do not stop the superuser; a folder of the kernel's own does.
  std::filesystem::path read_only = folder.path() / "read-only";
  std::filesystem::create_directory(read_only);
  std::filesystem::permissions(read_only, std::filesystem::perms::owner_read |
                                              std::filesystem::perms::owner_exec);
  if (geteuid() == 0) read_only = "/proc/sys";
  struct Case {
    const char* name;
    std::filesystem::path target;
    const char* message;
  };
  const Case kCases[] = {
      {"a file", folder.path() / "a-file", "не удаётся создать папку"},
      {"inside a file", folder.path() / "a-file" / "pictures", "не удаётся создать папку"},
      {"read only", read_only, "не удаётся записать в папку"},
      {"inside a read-only folder", read_only / "pictures", "не удаётся создать папку"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Finished run = RunProgram(kPicturesProgram, {"0.3", c.target.string()});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("«" + c.target.string() + "»"), std::string::npos) << run.err;
    EXPECT_EQ(FileText(folder.path() / "a-file"), "text");
    EXPECT_FALSE(std::filesystem::exists(c.target / "overview.png"));
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "read-only"));
  std::filesystem::permissions(folder.path() / "read-only", std::filesystem::perms::owner_all);
}

// When a picture cannot take its name (a folder stands there) the run fails after the other files
// have been written: none of them is left cut short and no temporary file stays.
TEST_F(PicturesTest, AFailureWhileWritingLeavesNoPartialFile) {
  TemporaryFolder folder("grating-taken-name");
  std::filesystem::create_directories(folder.path() / "filter-3.png" / "inside");
  const Finished run = RunProgram(kPicturesProgram, {"0.3", folder.path().string()});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("filter-3.png"), std::string::npos) << run.err;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    EXPECT_NE(name.front(), '.');
    if (name == "filter-3.png") {
      EXPECT_TRUE(std::filesystem::is_directory(entry.path() / "inside"));
    } else {
      EXPECT_TRUE(DecodePng(entry.path())) << "not a whole PNG";
    }
  }
}

}  // namespace
}  // namespace grating::teacher_test
