// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialog_test_support.h"
#include "dialogs/dialogs.h"
#include "platform/graphics/framebuffer.h"
#include "platform/graphics/graph.h"
#include "platform_test_support.h"
#include "screens/pictures.h"
#include "support/fake_display.h"

extern char** environ;

namespace grating::teacher_test {

inline constexpr const char* kKeyProgram = GRATING_KEY_PROGRAM;
inline constexpr const char* kPicturesProgram = GRATING_PICTURES_PROGRAM;

inline std::string FileText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// What a finished program left: its exit code and what it wrote.
struct Finished {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// The words that come before a program's own: in a cross build its emulator
// (GRATING_PROGRAM_EMULATOR, the words separated by |), else none.
inline std::vector<std::string> EmulatorWords() {
  std::vector<std::string> words;
#if defined(GRATING_PROGRAM_EMULATOR)
  std::string_view rest = GRATING_PROGRAM_EMULATOR;
  while (!rest.empty()) {
    const std::size_t bar = rest.find('|');
    words.emplace_back(rest.substr(0, bar));
    rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
  }
#endif
  return words;
}

// Runs the program with the arguments, in a folder of its own that holds no driver file, and
// waits for its end; a program of the build under its emulator when `emulated`.
inline Finished RunProgram(const char* program, const std::vector<std::string>& arguments,
                           bool emulated = true) {
  test::TemporaryFolder folder("grating-teacher-run");
  const std::string out = (folder.path() / "out").string();
  const std::string err = (folder.path() / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
  std::vector<std::string> words = emulated ? EmulatorWords() : std::vector<std::string>();
  words.emplace_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  Finished finished;
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    ADD_FAILURE() << "cannot start " << program;
    posix_spawn_file_actions_destroy(&actions);
    return finished;
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  finished.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  finished.out = FileText(out);
  finished.err = FileText(err);
  return finished;
}

// Runs a program of this machine (found on PATH), never under the emulator.
inline Finished RunHostProgram(const char* program, const std::vector<std::string>& arguments) {
  return RunProgram(program, arguments, false);
}

// A PNG file read back: its size, its palette and one palette index per pixel.
struct DecodedPng {
  int width = 0;
  int height = 0;
  int bit_depth = 0;
  int colour_type = -1;
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> pixels;
  std::map<std::string, std::string> texts;  // the tEXt chunks before the image
  std::optional<std::uint32_t> pixels_per_metre;  // pHYs in pixels per metre, the same both ways

  std::uint8_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

namespace detail {
inline bool ReadPng(png_structp png, png_infop info, std::FILE* file, DecodedPng& decoded) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  decoded.width = static_cast<int>(png_get_image_width(png, info));
  decoded.height = static_cast<int>(png_get_image_height(png, info));
  decoded.bit_depth = png_get_bit_depth(png, info);
  decoded.colour_type = png_get_color_type(png, info);
  png_textp texts = nullptr;
  int text_count = 0;
  png_get_text(png, info, &texts, &text_count);
  for (int i = 0; i < text_count; ++i) decoded.texts[texts[i].key] = texts[i].text;
  png_uint_32 x_density = 0;
  png_uint_32 y_density = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &x_density, &y_density, &unit) != 0 && unit == PNG_RESOLUTION_METER &&
      x_density == y_density) {
    decoded.pixels_per_metre = x_density;
  }
  if (decoded.colour_type != PNG_COLOR_TYPE_PALETTE || decoded.bit_depth != 8) return true;
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  for (int i = 0; i < count; ++i) {
    decoded.palette.push_back(Rgb{colours[i].red, colours[i].green, colours[i].blue});
  }
  decoded.pixels.resize(static_cast<std::size_t>(decoded.width) *
                        static_cast<std::size_t>(decoded.height));
  for (int y = 0; y < decoded.height; ++y) {
    png_read_row(png, decoded.pixels.data() + static_cast<std::size_t>(y) * decoded.width,
                 nullptr);
  }
  png_read_end(png, nullptr);
  return true;
}
}  // namespace detail

// Decodes the file with libpng; nothing when it is not a whole PNG.
inline std::optional<DecodedPng> DecodePng(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_error_fn(png, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
                   [](png_structp, png_const_charp) {});
  DecodedPng decoded;
  const bool whole = detail::ReadPng(png, info, file, decoded);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  if (!whole) return std::nullopt;
  return decoded;
}

// FocalLength as the exercise's focal length entry stores it for the typed entry.
inline void EnterFocalLengthAsTheStudent(const std::string& entry) {
  FakeConsole console;
  UseFakeConsole(console);
  console.TypeLine(entry);
  ASSERT_EQ(test::ExitCodeOf(EnterFocalLength), std::nullopt) << entry;
}

// The frames the exercise shows for its pictures, overview first, with FocalLength as the focal
// length entry stores the typed text: on the fake display, with the installed driver file.
inline std::vector<FakeDisplay::Frame> ExerciseFrames(const std::string& focal_length) {
  EnterFocalLengthAsTheStudent(focal_length);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(GRATING_DRIVER_FOLDER);
  FakeConsole console;
  UseFakeConsole(console);
  auto display = std::make_unique<FakeDisplay>();
  const FakeDisplay* shown = display.get();
  PrepareGraphics(std::move(display));
  std::vector<std::function<void()>> pictures = {ShowAllFilters};
  for (std::uint16_t f = 1; f <= 6; ++f) pictures.emplace_back([f] { ShowFilterSpectrum(f); });
  std::vector<FakeDisplay::Frame> frames;
  for (const auto& picture : pictures) {
    console.Type("\r");
    picture();
    if (shown->frames().empty()) {
      ADD_FAILURE() << "nothing shown";
      break;
    }
    frames.push_back(shown->frames().back());
  }
  PrepareGraphics(nullptr);
  std::filesystem::current_path(previous);
  return frames;
}

}  // namespace grating::teacher_test
