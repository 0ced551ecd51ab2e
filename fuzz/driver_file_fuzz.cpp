// SPDX-License-Identifier: MIT
// The driver file parser on random files, checked against the format written as one regular
// expression: a file is accepted exactly when it matches, and then the profile holds the name and
// the palette written in it. The same bytes as EGAVGA.BGI in a folder: InitGraph on the recording
// display opens the picture with that palette when the file is valid and reports -4 otherwise.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <string_view>

#include "platform/graphics/driver_file.h"
#include "support/fake_console.h"
#include "support/fake_display.h"
#include "platform/graphics/graph.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

const std::regex& Format() {
  static const std::regex format = [] {
    std::string pattern =
        "grating-graphics-driver 1\n"
        "profile ([A-Za-z0-9_-]{1,32})\n"
        "width 640\n"
        "height 480\n"
        "colours 16\n";
    for (int index = 0; index < 16; ++index) {
      pattern += "palette " + std::to_string(index) + " ([0-9A-Fa-f]{6})\n";
    }
    pattern += "end\n";
    return std::regex(pattern);
  }();
  return format;
}

grating::FakeConsole* console = nullptr;
std::filesystem::path* folder = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  console = new grating::FakeConsole;
  grating::UseFakeConsole(*console);
  grating::PrepareGraphics(std::make_unique<grating::FakeDisplay>());
  char name[] = "/tmp/grating-driver-fuzz-XXXXXX";
  if (mkdtemp(name) == nullptr) Fail("no temporary folder");
  folder = new std::filesystem::path(name);
  std::atexit([] { std::filesystem::remove_all(*folder); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto profile = grating::ParseDriverFile(text);

  std::match_results<std::string_view::const_iterator> match;
  const bool valid = std::regex_match(text.begin(), text.end(), match, Format());
  if (valid != profile.has_value()) Fail(valid ? "refused a valid file" : "accepted an invalid file");
  if (profile) {
    if (profile->name != match[1].str()) Fail("wrong profile name");
    if (profile->width != 640 || profile->height != 480 || profile->colours != 16) {
      Fail("wrong screen size");
    }
    for (std::size_t index = 0; index < 16; ++index) {
      const auto rgb = std::strtoul(match[2 + index].str().c_str(), nullptr, 16);
      const grating::Rgb& colour = profile->palette[index];
      if (colour.red != (rgb >> 16) || colour.green != ((rgb >> 8) & 0xFF) ||
          colour.blue != (rgb & 0xFF)) {
        Fail("wrong palette colour");
      }
    }
  }

  {
    std::ofstream file(*folder / grating::kDriverFileName, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!file) Fail("cannot write the driver file");
  }
  int driver = 0;
  int mode = 0;
  grating::InitGraph(driver, mode, folder->string());
  const int result = grating::GraphResult();
  if (valid) {
    if (result != grating::grOk || !grating::GraphicsModeOpen()) Fail("a valid file did not open");
    if (grating::GraphicsPalette() != profile->palette) Fail("the picture has another palette");
    grating::CloseGraph();
  } else if (result != grating::grInvalidDriver || grating::GraphicsModeOpen()) {
    Fail("an invalid file did not give -4");
  }
  return 0;
}
