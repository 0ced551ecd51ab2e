// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace grating {

// The account the program runs under: its login name, and the full name from its comment field
// (up to the first comma), both empty where the system knows none.
struct UserAccount {
  std::string login;
  std::string full_name;
};
UserAccount CurrentAccount();

// The user's folder for the program's data: `relative` under $XDG_DATA_HOME (when it is an
// absolute path) or else under ~/.local/share; and the folder that must be there already for it
// to be made (the home, which is never made; "/" under $XDG_DATA_HOME). The path is empty when
// there is no home to put it in.
struct DataFolder {
  std::string path;
  std::string existing;
};
DataFolder UserDataFolder(std::string_view relative);

// A new file of the user's own, never one that was there: `folder.path` (made with mode 0700
// where it is missing, and its parents below `folder.existing`) / `stem` + `extension`, or
// stem-2, stem-3, ... where that name is taken, created with mode 0600 and holding `contents`.
// The path of the file, or the error (an errno value) that stopped it, and then no file is left.
struct NewFile {
  std::string path;
  int error = 0;
};
NewFile CreateNewPrivateFile(const DataFolder& folder, std::string_view stem,
                             std::string_view extension, std::string_view contents);

}  // namespace grating
