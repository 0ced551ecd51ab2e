// SPDX-License-Identifier: MIT
#pragma once

namespace grating {

// grating-key --mark FILE... [--csv FILE] [--xlsx FILE] [--roster NAMES --seed N]: marks the
// students' protocols (files, or folders of them) and prints the table of every calculator pass
// and the class's table; the class's table goes to the CSV file too, both tables to the
// workbook. With a roster each student's focal length is checked against the roster's. The exit code, as the key's: 0, or 2 with a message.
int MarkCommand(int argc, char** argv);

}  // namespace grating
