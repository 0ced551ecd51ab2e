// SPDX-License-Identifier: MIT
#pragma once

namespace grating {

// Puts the program's global state back as it is when the program starts: FocalLength zero, no
// protocol recorded into, no graphics adapter prepared. Fixtures call it in TearDown (and where
// a table starts each row afresh), so that no test sees what another left behind.
void ResetProgramState();

}  // namespace grating
