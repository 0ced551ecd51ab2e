// SPDX-License-Identifier: MIT
#pragma once

#include "optics/extended.h"

namespace grating {

// The arctangent and the sine, each correctly rounded to nearest-even at 64 bits over the whole
// 80-bit range (subnormal results included). A NaN gives its quiet form (a signalling one raises
// invalid); the arctangent of an infinity is pi/2 with its sign; the sine of an infinity and an
// encoding the x87 unit refuses raise invalid and give the default NaN.
[[nodiscard]] Extended Arctangent(Extended x, ExtendedFlags& flags);
[[nodiscard]] Extended Sine(Extended x, ExtendedFlags& flags);

}  // namespace grating
