// SPDX-License-Identifier: MIT
#include "platform/posix/user_files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform_test_support.h"

namespace grating {
namespace {

namespace fs = std::filesystem;
using test::TemporaryFolder;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned Mode(const fs::path& path) {
  struct stat status{};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Sets an environment variable for one scope (nothing when unset), as it was after.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value != nullptr ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A name that is taken is never written over: the next free suffix is taken; the folders are
// made private, the file has mode 0600 whatever the umask.
TEST(UserFiles, ANewFileNeverReplacesOneAndIsPrivate) {
  TemporaryFolder home("grating-user-files");
  const DataFolder folder{(home.path() / "a" / "b").string(), home.path().string()};
  const mode_t umask_before = ::umask(0277);
  const NewFile first = CreateNewPrivateFile(folder, "2027-01-05_10-15-02", ".txt", "one\n");
  ::umask(0);
  const NewFile second = CreateNewPrivateFile(folder, "2027-01-05_10-15-02", ".txt", "two\n");
  ::umask(umask_before);
  ASSERT_EQ(first.error, 0);
  ASSERT_EQ(second.error, 0);
  std::ofstream(home.path() / "a" / "b" / "2027-01-05_10-15-02-3.txt") << "taken\n";
  const NewFile fourth = CreateNewPrivateFile(folder, "2027-01-05_10-15-02", ".txt", "four\n");
  ASSERT_EQ(fourth.error, 0);
  EXPECT_EQ(first.path, folder.path + "/2027-01-05_10-15-02.txt");
  EXPECT_EQ(second.path, folder.path + "/2027-01-05_10-15-02-2.txt");
  EXPECT_EQ(fourth.path, folder.path + "/2027-01-05_10-15-02-4.txt");
  EXPECT_EQ(Contents(first.path), "one\n");
  EXPECT_EQ(Contents(second.path), "two\n");
  EXPECT_EQ(Contents(folder.path + "/2027-01-05_10-15-02-3.txt"), "taken\n");
  EXPECT_EQ(Mode(first.path), 0600U);
  EXPECT_EQ(Mode(second.path), 0600U);
  EXPECT_EQ(Mode(home.path() / "a"), 0700U);
  EXPECT_EQ(Mode(folder.path), 0700U);
}

// A home that is not there is not made; a file where a folder belongs, or a link in the file's
// place, stops it with nothing left behind.
TEST(UserFiles, WhatCannotBeMadeIsTold) {
  TemporaryFolder home("grating-user-files");
  const fs::path missing_home = home.path() / "gone";
  EXPECT_EQ(CreateNewPrivateFile({(missing_home / "data").string(), missing_home.string()}, "x",
                                 ".txt", "")
                .error,
            ENOENT);
  EXPECT_FALSE(fs::exists(missing_home));
  std::ofstream(home.path() / "file") << "\n";
  EXPECT_EQ(
      CreateNewPrivateFile({(home.path() / "file" / "p").string(), home.path().string()}, "x", ".txt", "")
          .error,
      ENOTDIR);
  fs::create_directory(home.path() / "links");
  fs::create_symlink(home.path() / "elsewhere", home.path() / "links" / "x.txt");
  const NewFile beside =
      CreateNewPrivateFile({(home.path() / "links").string(), home.path().string()}, "x", ".txt", "y");
  EXPECT_EQ(beside.error, 0);
  EXPECT_EQ(beside.path, (home.path() / "links" / "x-2.txt").string());
  EXPECT_FALSE(fs::exists(home.path() / "elsewhere"));
}

// $XDG_DATA_HOME names the data folder when it is an absolute path; else it lies in the home.
TEST(UserFiles, TheDataFolderFollowsXdgDataHome) {
  struct Case {
    const char* data_home;
    const char* home;
    const char* path;
    const char* existing;
  };
  const Case kCases[] = {
      {"/srv/data", "/home/a", "/srv/data/grating/protocols", "/"},
      {nullptr, "/home/a", "/home/a/.local/share/grating/protocols", "/home/a"},
      {"", "/home/a/", "/home/a/.local/share/grating/protocols", "/home/a"},
      {"relative/data", "/home/a", "/home/a/.local/share/grating/protocols", "/home/a"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.data_home == nullptr ? "unset" : c.data_home);
    const ScopedVariable data_home("XDG_DATA_HOME", c.data_home);
    const ScopedVariable home("HOME", c.home);
    const DataFolder folder = UserDataFolder("grating/protocols");
    EXPECT_EQ(folder.path, c.path);
    EXPECT_EQ(folder.existing, c.existing);
  }
}

}  // namespace
}  // namespace grating
