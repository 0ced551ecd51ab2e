#include "platform/terminal_image/sixel_encoder.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "terminal_image_test_frames.h"

extern char** environ;

namespace grating {
namespace {

using test_frames::kStandardPalette;

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
};

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  return std::uint32_t{static_cast<std::uint8_t>(bytes[at])} << 24 |
         std::uint32_t{static_cast<std::uint8_t>(bytes[at + 1])} << 16 |
         std::uint32_t{static_cast<std::uint8_t>(bytes[at + 2])} << 8 |
         static_cast<std::uint8_t>(bytes[at + 3]);
}

int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Reads an 8-bit RGB or RGBA PNG, not interlaced: what the sixel decoder writes.
std::optional<RgbImage> ReadPng(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), {}};
  if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
  RgbImage image;
  int channels = 0;
  std::string idat;
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length = BigEndian32(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    const std::string data = bytes.substr(at + 8, length);
    if (type == "IHDR") {
      image.width = static_cast<int>(BigEndian32(data, 0));
      image.height = static_cast<int>(BigEndian32(data, 4));
      const int depth = data[8], colour_type = data[9], interlace = data[12];
      if (depth != 8 || interlace != 0) return std::nullopt;
      if (colour_type == 2) channels = 3;
      else if (colour_type == 6) channels = 4;
      else return std::nullopt;
    } else if (type == "IDAT") {
      idat += data;
    }
    at += 12 + length;
  }
  if (channels == 0) return std::nullopt;
  const std::size_t stride = static_cast<std::size_t>(image.width) * channels;
  std::vector<std::uint8_t> raw((stride + 1) * image.height);
  uLongf raw_size = raw.size();
  if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(idat.data()),
                 idat.size()) != Z_OK ||
      raw_size != raw.size())
    return std::nullopt;
  std::vector<std::uint8_t> previous(stride, 0), row(stride);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* line = &raw[y * (stride + 1)];
    const int filter = line[0];
    for (std::size_t i = 0; i < stride; ++i) {
      const int a = i >= static_cast<std::size_t>(channels) ? row[i - channels] : 0;
      const int b = previous[i];
      const int c = i >= static_cast<std::size_t>(channels) ? previous[i - channels] : 0;
      int predictor = 0;
      switch (filter) {
        case 0: predictor = 0; break;
        case 1: predictor = a; break;
        case 2: predictor = b; break;
        case 3: predictor = (a + b) / 2; break;
        case 4: predictor = Paeth(a, b, c); break;
        default: return std::nullopt;
      }
      row[i] = static_cast<std::uint8_t>(line[1 + i] + predictor);
    }
    for (int x = 0; x < image.width; ++x)
      image.pixels.push_back({row[x * channels], row[x * channels + 1], row[x * channels + 2]});
    previous = row;
  }
  return image;
}

// The palette index whose colour lies nearest to `colour`.
int NearestColour(const Palette& palette, Rgb colour) {
  int best = 0;
  long best_distance = -1;
  for (int index = 0; index < kColourCount; ++index) {
    const long dr = palette[index].red - colour.red, dg = palette[index].green - colour.green,
               db = palette[index].blue - colour.blue;
    const long distance = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || distance < best_distance) best = index, best_distance = distance;
  }
  return best;
}

class SixelRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/grating-sixel-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  // The encoded image decoded back by the independent sixel decoder of the system.
  std::optional<RgbImage> Decode(const std::string& sixel) {
    const auto input = directory_ / "picture.six", output = directory_ / "picture.png";
    std::ofstream(input, std::ios::binary) << sixel;
    const std::string input_text = input.string(), output_text = output.string();
    const char* argv[] = {"sixel2png", "-i", input_text.c_str(), "-o", output_text.c_str(),
                          nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "sixel2png", nullptr, nullptr, const_cast<char**>(argv),
                     environ) != 0) {
      ADD_FAILURE() << "sixel2png (Debian package libsixel-bin) cannot be started";
      return std::nullopt;
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ADD_FAILURE() << "sixel2png failed with status " << status;
      return std::nullopt;
    }
    return ReadPng(output);
  }

  std::filesystem::path directory_;
};

void ExpectSameFrame(const Framebuffer& frame, const RgbImage& image, const Palette& palette,
                     int width = kScreenWidth, int height = kScreenHeight) {
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  int mismatches = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int decoded = NearestColour(palette, image.pixels[y * width + x]);
      if (decoded != frame.At(x, y) && ++mismatches <= 10)
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): decoded colour " << decoded
                      << ", framebuffer colour " << int{frame.At(x, y)};
    }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(SixelRoundTrip, DecodesBackToTheFramebuffer) {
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
    const auto image = Decode(EncodeSixel(c.frame, kStandardPalette));
    ASSERT_TRUE(image.has_value());
    ExpectSameFrame(c.frame, *image, kStandardPalette);
  }
}

TEST_F(SixelRoundTrip, TopLeftPartOnly) {
  struct Case {
    int width, height;
  };
  constexpr Case kCases[] = {{640, 474}, {500, 250}, {1, 1}, {639, 5}};
  const Framebuffer frame = test_frames::NoiseFrame(31);
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const auto image = Decode(EncodeSixel(frame, kStandardPalette, c.width, c.height));
    ASSERT_TRUE(image.has_value());
    ExpectSameFrame(frame, *image, kStandardPalette, c.width, c.height);
  }
}

TEST_F(SixelRoundTrip, DecodedColoursAreThePaletteInWholePercentages) {
  Framebuffer frame;
  for (int colour = 0; colour < kColourCount; ++colour)
    test_frames::Fill(frame, colour * 40, 0, colour * 40 + 39, kScreenHeight - 1,
                      static_cast<std::uint8_t>(colour));
  const auto image = Decode(EncodeSixel(frame, kStandardPalette));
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
