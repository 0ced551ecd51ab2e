#pragma once

#include <limits>

namespace grating {

// The 80-bit extended format with a 64-bit significand, in which every computation is done.
// Every use goes through this name so that another implementation can replace it.
using Extended = long double;

static_assert(std::numeric_limits<Extended>::digits == 64,
              "Extended needs the x87 80-bit format with a 64-bit significand");
static_assert(std::numeric_limits<Extended>::radix == 2);

}  // namespace grating
