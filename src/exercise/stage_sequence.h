// SPDX-License-Identifier: MIT
#pragma once

namespace grating {

// Zeroes the program's variables and runs the four stages once each, in order.
void RunExercise();

}  // namespace grating
