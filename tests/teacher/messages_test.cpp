// SPDX-License-Identifier: MIT
// The teacher's programs' messages when what they write cannot be written: in Russian, errno
// included, each naming its own reason.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "teacher_test_support.h"

namespace grating::teacher_test {
namespace {

// Where the program's standard output goes.
enum class Output { kFile, kClosed, kFull, kBrokenPipe };

// Runs the program with its standard output as given (SIGPIPE ignored, so that a broken pipe is
// an error it meets) and its standard error into a file, and waits for its end.
Finished RunWithOutput(const char* program, const std::vector<std::string>& arguments,
                       Output output) {
  test::TemporaryFolder folder("grating-teacher-messages");
  const std::string err = (folder.path() / "err").string();
  // The value -1 means no pipe was made, so the close after the spawn runs only in the kBrokenPipe
  // case.
  int pipe_ends[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in the order they are added, before it executes the
  // program, and the test's own descriptors stay as they are.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  switch (output) {
    case Output::kFile:
      // The path is a temporary, which is enough because addopen keeps its own copy of the string.
      posix_spawn_file_actions_addopen(&actions, 1, (folder.path() / "out").c_str(),
                                       O_WRONLY | O_CREAT, 0600);
      break;
    case Output::kClosed: posix_spawn_file_actions_addclose(&actions, 1); break;
    // Opening /dev/full succeeds and a write to it fails with ENOSPC, so the case needs no disk
    // that is really full.
    case Output::kFull:
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
      break;
    case Output::kBrokenPipe:
      // The read end is closed before the child starts, so even its first write meets EPIPE and
      // the result does not depend on timing.
      EXPECT_EQ(::pipe(pipe_ends), 0);
      ::close(pipe_ends[0]);  // nobody reads
      posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
      break;
  }
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT, 0600);
  // The program is executed after this change of folder, so a relative path with a slash in
  // `words` would be looked up from the temporary folder.
  posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
  // Whatever words EmulatorWords gives come first, so argv[0] is the emulator if there is one and
  // otherwise the program itself.
  std::vector<std::string> words = EmulatorWords();
  words.emplace_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  // The pointers lead into the strings of `words`, which must not change or grow from here until
  // the spawn.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // An ignored signal stays ignored in the program started.
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &before);
  Finished finished;
  pid_t pid = 0;
  // posix_spawnp returns the error number itself instead of setting errno, so zero means started.
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  ::sigaction(SIGPIPE, &before, nullptr);
  posix_spawn_file_actions_destroy(&actions);
  // The child holds its own copy of the write end by now, and this one would otherwise leak with
  // each run.
  if (pipe_ends[1] >= 0) ::close(pipe_ends[1]);
  // With no child started `pid` is not valid, so the function returns before waiting for it.
  if (started != 0) {
    ADD_FAILURE() << "cannot start " << program;
    return finished;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal becomes 128 plus its number, as in a shell: SIGPIPE (13) gives 141, which
  // cannot pass for the expected exit code 2.
  finished.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Read only after the wait, when the program has written all it will.
  finished.err = FileText(err);
  return finished;
}

TEST(TeacherMessages, EveryFailureToWriteSaysWhyInRussian) {
  test::TemporaryFolder folder("grating-teacher-targets");
  folder.Write("a-file", "text");
  // A folder where a picture's file would go.
  const std::filesystem::path taken = folder.path() / "taken";
  // The inner folder keeps filter-3.png from being empty, so neither a rename nor a plain rmdir
  // can clear it out of the way.
  std::filesystem::create_directories(taken / "filter-3.png" / "inside");
  // 300 bytes exceed the 255 that common Linux file systems allow for one name, which gives
  // ENAMETOOLONG.
  const std::string long_name = (folder.path() / std::string(300, 'a')).string();
  struct Case {
    const char* name;
    const char* program;
    std::vector<std::string> arguments;
    Output output;
    // A std::string and not a pointer, since some messages are put together at run time from the
    // temporary folder's path.
    std::string message;
  };
  const Case kCases[] = {
      {"key, output closed", kKeyProgram, {"0.3"}, Output::kClosed,
       "grating-key: не удаётся вывести ответы: неверный дескриптор файла"},
      {"key, output full", kKeyProgram, {"0.3"}, Output::kFull,
       "grating-key: не удаётся вывести ответы: на диске нет места"},
      {"key, output a pipe nobody reads", kKeyProgram, {"0.3"}, Output::kBrokenPipe,
       "grating-key: не удаётся вывести ответы: канал закрыт читающей стороной"},
      {"pictures, a folder of the kernel's own", kPicturesProgram, {"0.3", "/proc"},
       Output::kFile,
       "grating-pictures: не удаётся записать в папку «/proc»: в эту папку нельзя ничего записать"},
      {"pictures, a new folder in a folder of the kernel's own", kPicturesProgram,
       {"0.3", "/proc/pictures/more"}, Output::kFile,
       "grating-pictures: не удаётся создать папку «/proc/pictures/more»: в папку «/proc» "
       "нельзя ничего записать"},
      {"pictures, a name too long", kPicturesProgram, {"0.3", long_name}, Output::kFile,
       "grating-pictures: не удаётся создать папку «" + long_name +
           "»: слишком длинное имя файла"},
      {"pictures, a folder inside a file", kPicturesProgram,
       {"0.3", (folder.path() / "a-file" / "pictures").string()}, Output::kFile,
       "grating-pictures: не удаётся создать папку «" +
           (folder.path() / "a-file" / "pictures").string() + "»: это не папка"},
      {"pictures, a picture's name taken by a folder", kPicturesProgram,
       {"0.3", taken.string()}, Output::kFile,
       "grating-pictures: не удаётся записать файл «" + (taken / "filter-3.png").string() +
           "»: это папка"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Finished run = RunWithOutput(c.program, c.arguments, c.output);
    EXPECT_EQ(run.exit_code, 2);
    // The whole of standard error is compared, so an extra line fails the case as much as a wrong
    // word does.
    EXPECT_EQ(run.err, c.message + "\n");
    EXPECT_EQ(run.err.find("нет такого файла"), std::string::npos) << run.err;
    // Linux numbers its errors from 1 to 133; none of their strerror texts may show up in the
    // Russian message.
    for (int error = 1; error < 134; ++error) {
      EXPECT_EQ(run.err.find(std::strerror(error)), std::string::npos) << std::strerror(error);
    }
  }
}

}  // namespace
}  // namespace grating::teacher_test
