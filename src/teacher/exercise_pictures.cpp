// SPDX-License-Identifier: MIT
#include "teacher/exercise_pictures.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "optics/apparatus.h"
#include "platform/text/number_text.h"
#include "screens/observation_field.h"
#include "screens/pictures.h"
#include "teacher/answer_key.h"
#include "teacher/internal/picture_capture.h"
#include "teacher/internal/picture_files.h"
#include "teacher/png_file.h"
#include "teacher/print_picture.h"

namespace grating {
namespace {

// Renders the overview and each filter's picture, encodes them as PNG in memory, and hands the
// whole set to WriteFilesWhole. The medium decides the route: the screen keeps the captured pixels
// and palette, while paper goes through PrintImage with a caption, a print palette and a physical
// density. FocalLength must already be set, as the drawing uses it; the focal length text passed
// along serves only for captions and file texts.
const char* const kEnglishFilterNames[] = {"violet", "blue", "blue-green", "green", "yellow", "red"};

// The picture's name in its file's texts (ASCII).
std::string EnglishTitle(std::uint16_t filter) {
  if (filter == 0) return "grating: all filters, orders 1-3";
  // Filters count from 1 and the name table from 0; filter 0 has returned above, so the index
  // cannot wrap.
  return "grating: filter " + IntegerToText(filter) + " (" + kEnglishFilterNames[filter - 1U] +
         "), orders 1-3";
}

}  // namespace

std::uint32_t PrintPixelsPerMetre(PictureMedium medium, int scale) {
  switch (medium) {
    case PictureMedium::kScreen: break;
    // The density grows with the scale, so enlarging each pixel leaves the printed size as it was:
    // at scale 2 there are twice the pixels and twice as many to the metre.
    case PictureMedium::kPaperTrueSize: return static_cast<std::uint32_t>(PixelsPerMetre * scale);
    case PictureMedium::kPaperFitted: return kPrintPixelsPerMetre;
  }
  // Reached for the screen, which has no physical size.
  return 0;
}

std::vector<std::string> PictureCaption(std::uint16_t filter, std::string_view focal_length) {
  const std::string what = filter == 0 ? std::string("все светофильтры")
                                       : "светофильтр " + IntegerToText(filter) + " (" +
                                             FilterName(filter) + ")";
  return {"Фокусное расстояние " + std::string(focal_length) + " м", what, "порядки 1–3"};
}

std::optional<std::string> WriteExercisePictures(const std::filesystem::path& folder, int scale,
                                                 PictureMedium medium,
                                                 std::string_view focal_length) {
  struct Picture {
    std::string name;
    std::uint16_t filter;  // 0 for the overview
    std::function<void()> show;
  };
  std::vector<Picture> pictures;
  pictures.push_back({"overview.png", 0, ShowAllFilters});
  for (std::uint16_t f = 1; f <= SpectralLines.size(); ++f) {
    // The number is captured by value because the function runs after this loop has ended.
    pictures.push_back({"filter-" + IntegerToText(f) + ".png", f, [f] { ShowFilterSpectrum(f); }});
  }

  // Everything is encoded before anything is written, so a picture that fails to draw or encode
  // returns with the folder untouched.
  std::vector<NamedFile> files;
  {
    // The block ends the capture before the files are written.
    PictureCapture capture;
    for (const Picture& picture : pictures) {
      const std::optional<CapturedPicture> shown = capture.Capture(picture.show);
      if (!shown) return "картинка " + picture.name + " не нарисовалась";
      PngOptions options;
      options.scale = scale;
      options.texts = {{"Title", EnglishTitle(picture.filter)},
                       {"Focal length", std::string(focal_length) + " m"},
                       {"Software", "grating-pictures " GRATING_VERSION}};
      std::optional<std::vector<unsigned char>> png;
      if (medium != PictureMedium::kScreen) {
        options.pixels_per_metre = PrintPixelsPerMetre(medium, scale);
        png = EncodePng(PrintImage(shown->framebuffer, PictureCaption(picture.filter, focal_length)),
                        kPrintPalette, options);
      } else {
        png = EncodePng(ImageOf(shown->framebuffer), shown->palette, options);
      }
      if (!png) return "не удаётся закодировать картинку " + picture.name + " в PNG";
      files.push_back({picture.name, std::move(*png)});
    }
  }
  return WriteFilesWhole(folder, files);
}

}  // namespace grating
