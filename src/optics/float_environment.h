#pragma once

namespace grating {

// Rounding to nearest (ties to even) and the 64-bit significand for every intermediate result.
void SetExerciseFloatingPointEnvironment();

}  // namespace grating
