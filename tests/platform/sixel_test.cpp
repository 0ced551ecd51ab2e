// SPDX-License-Identifier: MIT
#include "platform/terminal_image/sixel_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "terminal_image_decoders.h"
#include "platform_test_support.h"
#include "terminal_image_test_frames.h"

namespace grating {
namespace {

using image_decoding::DecodeSixel;
using image_decoding::ExpectSameFrame;
using test::kStandardPalette;

TEST(SixelRoundTrip, DecodesBackToTheFramebuffer) {
  constexpr std::uint32_t kSeed = 20240611;
  struct Case {
    const char* name;
    Framebuffer frame;
  };
  const Case cases[] = {
      {"overview", test_frames::OverviewLikeFrame()},
      {"filter with ruler", test_frames::FilterLikeFrame()},
      {"noise, every colour in every band", test_frames::NoiseFrame(kSeed)},
      {"black", Framebuffer{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = DecodeSixel(EncodeSixel(c.frame, kStandardPalette));
    ASSERT_TRUE(image.has_value());
    ExpectSameFrame(c.frame, *image, kStandardPalette);
  }
}

TEST(SixelRoundTrip, TopLeftPartOnly) {
  struct Case {
    int width, height;
  };
  constexpr Case kCases[] = {{640, 474}, {500, 250}, {1, 1}, {639, 5}};
  const Framebuffer frame = test_frames::NoiseFrame(31);
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const auto image = DecodeSixel(EncodeSixel(frame, kStandardPalette, c.width, c.height));
    ASSERT_TRUE(image.has_value());
    ExpectSameFrame(frame, *image, kStandardPalette, c.width, c.height);
  }
}

// Magnified, each pixel of the frame decodes back as a square of scale x scale pixels: every
// run and every band row is as many times wider and taller, also where the height does not end
// on a whole band.
TEST(SixelRoundTrip, MagnifiedPixelsDecodeBackToTheFramebuffer) {
  struct Case {
    const char* name;
    Framebuffer frame;
    int width, height, scale;
  };
  const Case cases[] = {
      {"noise at scale 2", test_frames::NoiseFrame(47), kScreenWidth, kScreenHeight, 2},
      {"overview at scale 3, long runs", test_frames::OverviewLikeFrame(), kScreenWidth,
       kScreenHeight, 3},
      {"filter with ruler at scale 2", test_frames::FilterLikeFrame(), kScreenWidth,
       kScreenHeight, 2},
      {"a part of noise at scale 3, 3 x 37 = 111 rows", test_frames::NoiseFrame(5), 211, 37, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image =
        DecodeSixel(EncodeSixel(c.frame, kStandardPalette, c.width, c.height, c.scale));
    ASSERT_TRUE(image.has_value());
    ExpectSameFrame(c.frame, *image, kStandardPalette, c.width, c.height, c.scale);
  }
}

TEST(SixelRoundTrip, DecodedColoursAreThePaletteInWholePercentages) {
  Framebuffer frame;
  for (int colour = 0; colour < kColourCount; ++colour)
    test_frames::Fill(frame, colour * 40, 0, colour * 40 + 39, kScreenHeight - 1,
                      static_cast<std::uint8_t>(colour));
  const auto image = DecodeSixel(EncodeSixel(frame, kStandardPalette));
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->width, kScreenWidth);
  for (int colour = 0; colour < kColourCount; ++colour) {
    SCOPED_TRACE(colour);
    const Rgb decoded = image->pixels[colour * 40 + 20];
    const Rgb wanted = kStandardPalette[colour];
    // One percent is 2.55 of a channel: rounding to it and back moves a channel by at most 2.
    EXPECT_LE(std::abs(decoded.red - wanted.red), 2);
    EXPECT_LE(std::abs(decoded.green - wanted.green), 2);
    EXPECT_LE(std::abs(decoded.blue - wanted.blue), 2);
  }
}

// Magnified, each pixel is scale x scale pixels of the image.
TEST(SixelRoundTrip, MagnifiedPicture) {
  const Framebuffer frame = test_frames::FilterLikeFrame();
  const auto image = DecodeSixel(EncodeSixel(frame, kStandardPalette, 640, 480, 2));
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->width, 1280);
  ASSERT_EQ(image->height, 960);
  int mismatches = 0;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const int decoded = image_decoding::NearestColour(kStandardPalette,
                                                        image->pixels[y * image->width + x]);
      if (decoded != frame.At(x / 2, y / 2) && ++mismatches <= 10)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
    }
  EXPECT_EQ(mismatches, 0);
}

// At the largest scale the picture is handed on as it is made: in bounded pieces, the sink
// asked at least every 16 of its 960 bands, the pieces together the whole picture; a sink that
// answers false stops it there.
TEST(SixelEncoding, LargestPictureHandedOnInBoundedPiecesAndStoppedWhenAsked) {
  constexpr int kScale = 12;
  const Framebuffer frame = test_frames::NoiseFrame(17);
  std::vector<std::string> pieces;
  std::size_t stop_at = 0;
  const ImageSink sink = [&](std::string_view piece) {
    pieces.emplace_back(piece);
    return pieces.size() != stop_at;
  };
  ASSERT_TRUE(EncodeSixel(frame, kStandardPalette, 640, 480, kScale, sink));
  EXPECT_GE(pieces.size(), 60u);
  std::string joined;
  for (const std::string& piece : pieces) {
    // A piece is cut once it passes 16 KB, after a band of at most 16 colours of 640 runs.
    EXPECT_LE(piece.size(), std::size_t{128 * 1024});
    joined += piece;
  }
  EXPECT_EQ(joined.rfind("\x1bP9;1;0q\"1;1;7680;5760#", 0), 0u);
  EXPECT_EQ(std::count(joined.begin(), joined.end(), '-'), 959);
  EXPECT_EQ(joined.substr(joined.size() - 2), "\x1b\\");

  pieces.clear();
  stop_at = 2;
  EXPECT_FALSE(EncodeSixel(frame, kStandardPalette, 640, 480, kScale, sink));
  EXPECT_EQ(pieces.size(), 2u) << "nothing made after the sink said stop";
}

// The form of the output, which the round trip does not see: its frame, and that each band
// names only the colours present in it, with long runs coded as repeats.
TEST(SixelEncoding, FormOfTheOutput) {
  const Framebuffer overview = test_frames::OverviewLikeFrame();
  const std::string sixel = EncodeSixel(overview, kStandardPalette);
  EXPECT_EQ(sixel.rfind("\x1bP9;1;0q\"1;1;640;480#0;2;0;0;0#2;2;0;67;0", 0), 0u);
  EXPECT_EQ(sixel.substr(sixel.size() - 2), "\x1b\\");
  EXPECT_EQ(sixel.find("#7;2"), std::string::npos) << "colour 7 is not in the frame";

  // Bands: '-' separates the 80 bands, so the text between them is one band each.
  std::vector<std::string> bands;
  std::stringstream body(sixel.substr(sixel.find("#0", sixel.find("#15;2")) ));
  for (std::string band; std::getline(body, band, '-');) bands.push_back(band);
  ASSERT_EQ(bands.size(), 80u);
  EXPECT_EQ(bands[0], "#0!640~") << "the top band is black only";
  // Rows 48..53: black, the frame's top line at row 50, the band rows from 53.
  EXPECT_NE(bands[8].find("#6"), std::string::npos);
  EXPECT_NE(bands[8].find("#15"), std::string::npos);
  EXPECT_EQ(bands[8].find("#9"), bands[8].rfind("#9"));
  EXPECT_EQ(bands[79], "#0!640~\x1b\\");
  EXPECT_LT(sixel.size(), 40'000u);
}

}  // namespace
}  // namespace grating
