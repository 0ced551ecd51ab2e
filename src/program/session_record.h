// SPDX-License-Identifier: MIT
#pragma once

namespace grating {

// Starts the student's protocol of this session: the time, and who the student is
// (`--student NAME` or `--student=NAME` among the arguments, else the account's full name, looked
// up at the end with the login name), and lets the dialogues record into it. Whenever the program ends, once the terminal is given back,
// the protocol is written to a new file in the user's data folder (grating/protocols), named by
// the session's start; a protocol that cannot be written is told in one line on standard error,
// and the exit code stays as it was.
void KeepSessionProtocol(int argc, char** argv);

}  // namespace grating
