// SPDX-License-Identifier: MIT
// Draws the icon from the overview picture: make_icons OVERVIEW.png FOLDER SIZE...
// writes FOLDER/<size>x<size>/apps/grating.png for each size, the square around the central slit
// that holds the bands' rows, shrunk so that every band still shows.

#include <png.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "icon.h"
#include "screens/observation_field.h"

namespace {

using grating::IndexedPicture;
using Colour = std::array<std::uint8_t, 3>;

struct ReadPicture {
  IndexedPicture picture;
  std::vector<Colour> colours;
};

// The picture's pixels as indices into the colours it uses, in the order they first appear.
bool Read(const std::string& path, ReadPicture& read) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  read.picture = {static_cast<int>(image.width), static_cast<int>(image.height), {}};
  for (std::size_t at = 0; at < rgb.size(); at += 3) {
    const Colour colour{rgb[at], rgb[at + 1], rgb[at + 2]};
    std::size_t index = 0;
    while (index < read.colours.size() && read.colours[index] != colour) ++index;
    if (index == read.colours.size()) {
      if (index == 256) return false;
      read.colours.push_back(colour);
    }
    read.picture.pixels.push_back(static_cast<std::uint8_t>(index));
  }
  return true;
}

bool Write(const std::filesystem::path& path, const IndexedPicture& icon,
           const std::vector<Colour>& colours) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(icon.width);
  image.height = static_cast<png_uint_32>(icon.height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = static_cast<png_uint_32>(colours.size());
  return png_image_write_to_file(&image, path.c_str(), 0, icon.pixels.data(), 0, colours.data()) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s OVERVIEW.png FOLDER SIZE...\n", argv[0]);
    return 2;
  }
  ReadPicture read;
  if (!Read(argv[1], read)) {
    std::fprintf(stderr, "%s: not a picture of at most 256 colours\n", argv[1]);
    return 1;
  }
  // The background is the colour of the top left corner.
  const std::uint8_t background = read.picture.At(0, 0);
  constexpr int kSide = 256;
  const int middle_row = (grating::BandTop + grating::BandBottom) / 2;
  const grating::Square part{grating::CentreColumn - kSide / 2, middle_row - kSide / 2, kSide};
  for (int argument = 3; argument < argc; ++argument) {
    const int size = std::atoi(argv[argument]);
    const auto icon = grating::ShrinkToIcon(read.picture, part, size, background);
    if (!icon) {
      std::fprintf(stderr, "%s: no icon of size %s\n", argv[1], argv[argument]);
      return 1;
    }
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path folder = std::filesystem::path(argv[2]) / name / "apps";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !Write(folder / "grating.png", *icon, read.colours)) {
      std::fprintf(stderr, "%s: cannot be written\n", (folder / "grating.png").c_str());
      return 1;
    }
  }
  return 0;
}
