// SPDX-License-Identifier: MIT
// The built exercise in a pseudo-terminal that plays a kitty or a sixel terminal reporting a size
// no screen has: the picture comes at the largest scale (12 times, 7680x5760) in little memory,
// and Ctrl-C while it goes out ends the program with 255.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include "platform/terminal_image/terminal_probe.h"
#include "support/expected_texts.h"
#include "support/programs.h"
#include "support/pty_session.h"

namespace grating::e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kPrompt = expected::kFocalLengthPrompt;
constexpr long kMemoryLimitKilobytes = 64 * 1024;

// The peak resident memory of a running process (VmHWM), in kB.
std::optional<long> PeakMemoryKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return std::nullopt;
}

struct Case {
  const char* name;
  int columns, rows;
  std::string answers;        // to the probe: the terminal's kind
  std::string picture_start;  // the picture's first bytes, which carry its size
  std::string picture_end;    // what follows the whole picture's last byte
};

std::string KittyAnswers() {
  return "\x1b_Gi=" + std::to_string(kProbeImageId) + ";OK\x1b\\\x1b[?62;22c";
}

const Case kCases[] = {
    {"kitty, 80x25 cells", 80, 25, KittyAnswers(), "\x1b_Ga=T,f=24,o=z,s=7680,v=5760,",
     "\x1b\\\x1b[H"},
    {"kitty, 5000x2000 cells", 5000, 2000, KittyAnswers(), "\x1b_Ga=T,f=24,o=z,s=7680,v=5760,",
     "\x1b\\\x1b[H"},
    {"sixel, 80x25 cells", 80, 25, "\x1b[?63;4;22c", "\x1bP9;1;0q\"1;1;7680;5760#",
     "\x1b\\\x1b[H"},
    {"sixel, 5000x2000 cells", 5000, 2000, "\x1b[?63;4;22c", "\x1bP9;1;0q\"1;1;7680;5760#",
     "\x1b\\\x1b[H"},
};

// The exercise up to its first picture, in a terminal of 65535x65535 pixels that answers the
// probe as `c` says; the position of the picture's start in the output.
std::optional<std::size_t> StartPicture(PtySession& session, const Case& c) {
  if (!session.WaitForOutput(kPrompt) || !session.WaitForOutput("\x1b[c")) return std::nullopt;
  session.Type(c.answers);
  session.Type("0.3\r");
  if (!session.WaitForOutput(c.picture_start, 60s)) return std::nullopt;
  return session.output().find(c.picture_start);
}

PtyOptions HugeTerminal(const Case& c) {
  PtyOptions options;
  options.command = {kGratingProgram};
  options.working_directory = kBuildFolder;
  options.columns = c.columns;
  options.rows = c.rows;
  options.width_pixels = 65535;
  options.height_pixels = 65535;
  options.answer_queries = false;
  return options;
}

TEST(HugeTerminalTest, LargestPictureInBoundedMemoryAndCtrlCDuringItEndsWith255) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::size_t whole_picture = 0;
    {
      // The whole picture, at the largest scale, while the program's memory stays small.
      PtySession session(HugeTerminal(c));
      const std::optional<std::size_t> start = StartPicture(session, c);
      ASSERT_TRUE(start) << session.output().substr(0, 2000);
      ASSERT_TRUE(session.WaitUntil(
          [&](const VirtualTerminal&) {
            return session.output().find(c.picture_end, *start) != std::string::npos;
          },
          60s))
          << "the picture did not end";
      whole_picture = session.output().find(c.picture_end, *start) - *start;
      const std::optional<long> peak = PeakMemoryKilobytes(session.pid());
      ASSERT_TRUE(peak);
      RecordProperty(std::string("peak_kB_") + (c.columns == 80 ? "80x25_" : "5000x2000_") +
                         (c.answers == KittyAnswers() ? "kitty" : "sixel"),
                     std::to_string(*peak));
      EXPECT_LT(*peak, kMemoryLimitKilobytes);
      session.Type("\x03");
      EXPECT_EQ(session.WaitForExit(30s), 255);
    }
    // Ctrl-C while the picture goes out (the terminal reads nothing more of it meanwhile): the
    // rest is not sent, and the program ends with 255 with the terminal given back.
    PtySession session(HugeTerminal(c));
    const std::optional<std::size_t> start = StartPicture(session, c);
    ASSERT_TRUE(start) << session.output().substr(0, 2000);
    session.Type("\x03");
    const auto typed = std::chrono::steady_clock::now();
    // A guard against a hang, far above what it takes (the benchmark measures that).
    EXPECT_EQ(session.WaitForExit(30s), 255);
    RecordProperty(std::string("break_to_end_ms_") + (c.columns == 80 ? "80x25_" : "5000x2000_") +
                       (c.answers == KittyAnswers() ? "kitty" : "sixel"),
                   std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - typed)
                                      .count()));
    EXPECT_LT(session.output().size() - *start, whole_picture) << "the whole picture went out";
    EXPECT_TRUE(session.screen().cursor_visible());
    EXPECT_NE(session.output().find("^C", *start), std::string::npos);
  }
}

}  // namespace
}  // namespace grating::e2e
