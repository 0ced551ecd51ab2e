// SPDX-License-Identifier: MIT
#include "teacher/exercise_pictures.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "optics/apparatus.h"
#include "platform/number_text.h"
#include "screens/pictures.h"
#include "teacher/picture_capture.h"
#include "teacher/picture_files.h"
#include "teacher/png_file.h"

namespace grating {

std::optional<std::string> WriteExercisePictures(const std::filesystem::path& folder, int scale) {
  std::vector<std::pair<std::string, std::function<void()>>> pictures;
  pictures.emplace_back("overview.png", ShowAllFilters);
  for (std::uint16_t f = 1; f <= SpectralLines.size(); ++f) {
    pictures.emplace_back("filter-" + IntegerToText(f) + ".png", [f] { ShowFilterSpectrum(f); });
  }

  std::vector<NamedFile> files;
  {
    PictureCapture capture;
    for (const auto& [name, picture] : pictures) {
      const std::optional<CapturedPicture> shown = capture.Capture(picture);
      if (!shown) return "картинка " + name + " не нарисовалась";
      std::optional<std::vector<unsigned char>> png =
          EncodePng(shown->framebuffer, shown->palette, scale);
      if (!png) return "не удаётся закодировать картинку " + name + " в PNG";
      files.push_back({name, std::move(*png)});
    }
  }
  return WriteFilesWhole(folder, files);
}

}  // namespace grating
