// SPDX-License-Identifier: MIT
#pragma once

// The exercise's own pictures, drawn by the screens on the fake console and display at the focal
// length entered as 0.3: the overview of all filters and the green filter (4) with its ruler.
// The graphics driver file is looked up in `driver_directory`.

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "optics/apparatus.h"
#include "optics/real6.h"
#include "support/fake_console.h"
#include "support/fake_display.h"
#include "platform/graphics/framebuffer.h"
#include "platform/graphics/graph.h"
#include "screens/pictures.h"

namespace grating::exercise_pictures {

struct ExercisePicture {
  std::string name;
  Framebuffer frame;
  Palette palette;
};

inline ExercisePicture DrawPicture(const std::string& name, void (*picture)(),
                                   const std::filesystem::path& driver_directory) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(driver_directory);
  FakeConsole console;
  UseFakeConsole(console);
  auto display = std::make_unique<FakeDisplay>();
  FakeDisplay& shown = *display;
  PrepareGraphics(std::move(display));
  FocalLength = Real6{{0x7F, 0x9A, 0x99, 0x99, 0x99, 0x19}};  // the Real6 nearest to 0.3
  console.Type("\r");
  try {
    picture();
  } catch (const ProgramEnded&) {
  }
  std::filesystem::current_path(before);
  if (shown.frames().empty()) throw std::runtime_error(name + ": nothing was shown");
  ExercisePicture result{name, shown.frames().back().framebuffer, shown.frames().back().palette};
  PrepareGraphics(nullptr);
  return result;
}

inline ExercisePicture Overview(const std::filesystem::path& driver_directory) {
  return DrawPicture("overview", ShowAllFilters, driver_directory);
}

inline ExercisePicture GreenFilter(const std::filesystem::path& driver_directory) {
  return DrawPicture("green filter", [] { ShowFilterSpectrum(4); }, driver_directory);
}

}  // namespace grating::exercise_pictures
