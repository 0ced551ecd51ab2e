// SPDX-License-Identifier: MIT
#pragma once

// What the end-to-end tests and benchmarks learn about a running program from /proc: which child
// of a shell it is, how much processor time it has used, and which files it has mapped.

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace grating::e2e {

// A command line run by bash that reports the terminal settings around `command`, in the form
// that ParseSettingsReport reads. Unlike /bin/sh, bash names the signal that ended a program
// ("Segmentation fault", "Terminated"), so that a crash stays visible on the terminal.
inline std::vector<std::string> WithSettingsReportByBash(std::string_view command) {
  std::string script = "echo \"stty-before=$(stty -g)\"; ";
  script += command;
  script += "\necho \"exit-code=$?\"; echo \"stty-after=$(stty -g)\"";
  return {"/bin/bash", "-c", script};
}

// The fields of /proc/<pid>/stat after the command name, from the state on (field 3).
inline std::optional<std::vector<std::string>> StatFields(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(file, text)) return std::nullopt;
  const std::size_t name_end = text.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream rest(text.substr(name_end + 1));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// Processor time used so far (user and system, in clock ticks), or nothing once it has gone.
inline std::optional<long long> CpuTicks(pid_t pid) {
  const auto fields = StatFields(pid);
  if (!fields || fields->size() < 13) return std::nullopt;
  return std::atoll((*fields)[11].c_str()) + std::atoll((*fields)[12].c_str());  // utime, stime
}

// The bytes a running process has read so far by any means (rchar), or nothing once it has gone.
inline std::optional<long long> BytesRead(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string line; std::getline(io, line);) {
    if (line.rfind("rchar:", 0) == 0) return std::atoll(line.c_str() + 6);
  }
  return std::nullopt;
}

inline long ClockTicksPerSecond() { return sysconf(_SC_CLK_TCK); }

// The files mapped into a running process (the paths of /proc/<pid>/maps, once for each mapping).
inline std::vector<std::string> MappedFiles(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::vector<std::string> files;
  std::string line;
  while (std::getline(maps, line)) {
    const std::size_t slash = line.find('/');
    if (slash != std::string::npos) files.push_back(line.substr(slash));
  }
  return files;
}

// The child of `parent` that runs `program` (as its executable), once there is one.
inline std::optional<pid_t> FindChildRunning(pid_t parent, const std::string& program,
                                             std::chrono::milliseconds timeout) {
  std::error_code error;
  const std::filesystem::path wanted = std::filesystem::canonical(program, error);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = std::atoi(name.c_str());
      const auto fields = StatFields(pid);
      if (!fields || fields->size() < 2 || std::atoi((*fields)[1].c_str()) != parent) continue;
      std::error_code link_error;
      const auto executable = std::filesystem::read_symlink(entry.path() / "exe", link_error);
      if (!link_error && executable == wanted) return pid;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

}  // namespace grating::e2e
