// SPDX-License-Identifier: MIT
#include "platform/posix/regular_file.h"

#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform_test_support.h"

namespace grating {
namespace {

// Puts one kind of entry after another under the same name and checks that ReadRegularFile and
// OpenRegularFile judge it alike. Each case has its own temporary folder, and the outcome decides
// whether text and an open descriptor may come back. The limit is inclusive: 16 bytes are read, 17
// refused.
constexpr std::size_t kLargest = 16;

// What stands under the name: each row makes it in a fresh folder.
enum class Entry { kText, kNothing, kDanglingLink, kFolder, kFifo, kTerminalLink, kDeviceLink };

TEST(RegularFile, OnlyRegularFilesOfASaneSizeAreRead) {
  struct Case {
    const char* name;
    Entry entry;
    std::string text;  // for kText
    FileOutcome outcome;
  };
  const Case kCases[] = {
      {"a small file", Entry::kText, "abc\n", FileOutcome::kRegular},
      {"an empty file", Entry::kText, "", FileOutcome::kRegular},
      {"exactly the largest size", Entry::kText, std::string(kLargest, 'x'), FileOutcome::kRegular},
      {"one byte more", Entry::kText, std::string(kLargest + 1, 'x'), FileOutcome::kRefused},
      {"nothing", Entry::kNothing, "", FileOutcome::kMissing},
      {"a dangling link", Entry::kDanglingLink, "", FileOutcome::kMissing},
      {"a folder", Entry::kFolder, "", FileOutcome::kRefused},
      {"a FIFO without a writer", Entry::kFifo, "", FileOutcome::kRefused},
      {"a link to a terminal", Entry::kTerminalLink, "", FileOutcome::kRefused},
      {"a link to a device", Entry::kDeviceLink, "", FileOutcome::kRefused},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    test::TemporaryFolder folder("grating-regular-file");
    const std::filesystem::path path = folder.path() / "file";
    int master = -1;
    int slave = -1;
    switch (c.entry) {
      case Entry::kText: folder.Write("file", c.text); break;
      case Entry::kNothing: break;
      // The target is never created, so the link counts as missing, not as refused.
      case Entry::kDanglingLink: std::filesystem::create_symlink(folder.path() / "gone", path); break;
      case Entry::kFolder: std::filesystem::create_directory(path); break;
      // A plain blocking open for reading would wait here for a writer and hang the test.
      case Entry::kFifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
      case Entry::kTerminalLink:
        // A pseudo-terminal of the test's own, so none is needed to run it. Both ends stay open
        // until the two calls are done, as the link leads to the slave's device.
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        std::filesystem::create_symlink(::ttyname(slave), path);
        break;
      // This device never reports an end, so reading until the end would not finish.
      case Entry::kDeviceLink: std::filesystem::create_symlink("/dev/zero", path); break;
    }
    const RegularFileText read = ReadRegularFile(path.string(), kLargest);
    EXPECT_EQ(read.outcome, c.outcome);
    // A refused file yields no text at all, not its first 16 bytes.
    EXPECT_EQ(read.text, c.outcome == FileOutcome::kRegular ? c.text : "");

    int descriptor = -1;
    EXPECT_EQ(OpenRegularFile(path.string(), kLargest, descriptor), c.outcome);
    EXPECT_EQ(descriptor >= 0, c.outcome == FileOutcome::kRegular);
    // An opened descriptor belongs to the caller, who has to close it.
    if (descriptor >= 0) ::close(descriptor);
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
}

}  // namespace
}  // namespace grating
