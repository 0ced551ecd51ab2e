#pragma once

#include "optics/extended.h"

namespace grating {

// Correctly rounded to nearest-even at 64 bits; faults go to `flags`.
[[nodiscard]] Extended Arctangent(Extended x, ExtendedFlags& flags);
[[nodiscard]] Extended Sine(Extended x, ExtendedFlags& flags);

}  // namespace grating
