// SPDX-License-Identifier: MIT
// The aarch64 build of the exercise (GRATING_AARCH64_BUILD, run under qemu-user) against this
// build: one whole session in a sixel terminal, byte for byte the same output.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/expected_texts.h"
#include "support/programs.h"
#include "support/pty_session.h"

namespace grating::e2e {
namespace {

using namespace std::chrono_literals;

constexpr milliseconds kSlowTimeout = 60s;  // the emulator is slow
constexpr std::string_view kSixelStart = "\x1bP9;1;0q";
constexpr std::string_view kStringTerminator = "\x1b\\";

// Reads output until the `n`-th sixel picture has been written to its end.
bool WaitForPicture(PtySession& session, int n) {
  const auto deadline = std::chrono::steady_clock::now() + kSlowTimeout;
  for (;;) {
    const std::string& output = session.output();
    std::size_t at = 0;
    int found = 0;
    while (found < n && (at = output.find(kSixelStart, at)) != std::string::npos) {
      ++found;
      at += kSixelStart.size();
    }
    if (found == n && output.find(kStringTerminator, at) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() > deadline || !session.running()) return false;
    session.ReadFor(50ms);
  }
}

// Everything the exercise writes in a session: the focal length 0.3, the overview, filter 4 and
// its picture, q, the calculator with 1 and 0.0329, q.
std::string WholeSession(std::vector<std::string> command, const std::string& folder) {
  PtyOptions options;
  options.command = std::move(command);
  options.working_directory = folder;
  UseSixelTerminal(options);
  PtySession session(options);
  const auto step = [&session](std::string_view text, std::string_view keys) {
    EXPECT_TRUE(session.WaitForText(text, kSlowTimeout)) << session.screen().Text();
    session.Type(keys);
  };
  step(expected::kFocalLengthPrompt, "0.3\r");
  EXPECT_TRUE(WaitForPicture(session, 1)) << "no overview";
  session.Type("\r");
  step(expected::kFilterMenu, "4\r");
  EXPECT_TRUE(WaitForPicture(session, 2)) << "no filter picture";
  session.Type("\r");
  step(expected::kPictureQuestion, "q");
  step(expected::kOrderPrompt, "1\r");
  step(expected::kDistancePrompt, "0.0329\r");
  step(expected::kExitQuestion, "q");
  EXPECT_EQ(session.WaitForExit(kSlowTimeout), 0) << session.screen().Text();
  EXPECT_NE(session.screen().Text().find(expected::kGreenResultLine), std::string::npos)
      << session.screen().Text();
  return session.output();
}

// The first source or driver file newer than the build's stamp (which every build touches), if
// one is: a build older than its sources compares something else than these sources.
std::optional<std::filesystem::path> SourceNewerThan(const std::filesystem::path& stamp) {
  const auto built = std::filesystem::last_write_time(stamp);
  const std::filesystem::path root = GRATING_SOURCE_FOLDER;
  for (const char* folder : {"src", "drivers", "cmake"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
      if (entry.is_regular_file() && entry.last_write_time() > built) return entry.path();
    }
  }
  return std::nullopt;
}

TEST(CrossBuildTest, TheAarch64ProgramWritesTheSameSession) {
  const std::filesystem::path folder = GRATING_AARCH64_FOLDER;
  if (!std::filesystem::exists(folder / "grating")) {
    GTEST_SKIP() << "no aarch64 build in " << folder << " (cmake --preset aarch64)";
  }
  if (!std::filesystem::exists(folder / "grating.built")) {
    FAIL() << "the aarch64 build in " << folder << " has not finished: build it again ("
           << "cmake --build " << folder << ")";
  }
  if (const auto newer = SourceNewerThan(folder / "grating.built")) {
    FAIL() << "the aarch64 build in " << folder << " is older than " << *newer << ": build it again ("
           << "cmake --build " << folder << ")";
  }
  const std::string native = WholeSession({kGratingProgram}, kBuildFolder);
  std::vector<std::string> emulated;
  for (std::string_view rest = GRATING_AARCH64_EMULATOR; !rest.empty();) {  // words between |
    const std::size_t bar = rest.find('|');
    emulated.emplace_back(rest.substr(0, bar));
    rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
  }
  emulated.push_back((folder / "grating").string());
  const std::string foreign = WholeSession(emulated, folder.string());
  ASSERT_GT(native.size(), 10'000u);
  EXPECT_EQ(foreign.size(), native.size());
  std::size_t first_difference = 0;
  while (first_difference < native.size() && first_difference < foreign.size() &&
         native[first_difference] == foreign[first_difference]) {
    ++first_difference;
  }
  EXPECT_EQ(first_difference, native.size()) << "the outputs differ from byte " << first_difference;
}

}  // namespace
}  // namespace grating::e2e
