#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <optional>

#include "optics/extended.h"

namespace grating {

// Rounding to nearest (ties to even) and the 64-bit significand for every intermediate result.
// Every floating-point exception stays masked in hardware, so that no trap can fire inside a
// foreign library; the exercise's own faults are caught by Checked below instead.
void SetExerciseFloatingPointEnvironment();

// The control registers as they stand, for checking the environment.
struct FloatingPointControl {
  std::uint16_t x87_control_word;
  std::uint32_t mxcsr;
};
FloatingPointControl CurrentFloatingPointControl();

// While it lives, the default floating-point environment of the C library, for calls into
// foreign libraries (the window system, SDL, their loading); the exercise's own comes back after.
class ForeignFloatingPointEnvironment {
 public:
  ForeignFloatingPointEnvironment() {
    std::fegetenv(&saved_);
    std::fesetenv(FE_DFL_ENV);
  }
  ~ForeignFloatingPointEnvironment() { std::fesetenv(&saved_); }
  ForeignFloatingPointEnvironment(const ForeignFloatingPointEnvironment&) = delete;
  ForeignFloatingPointEnvironment& operator=(const ForeignFloatingPointEnvironment&) = delete;

 private:
  std::fenv_t saved_;
};

inline constexpr int kFloatingPointFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

namespace detail {
// Forces `operand` through memory at this point: nothing computed from it can be moved before.
template <class T>
inline void FloatingPointBarrier(T& operand) {
  __asm__ __volatile__("" : "+m"(operand) : : "memory");
}
}  // namespace detail

// Checked clears the exception flags, runs compute(operands...) and gives its result, or nothing
// when it raised invalid operation, division by zero or overflow, or its result is not finite.
// The operands pass a compiler barrier after the clearing and the result is stored through a
// volatile before the flags are read, so none of the arithmetic can move outside that window.
template <class F, class... Operands>
std::optional<HardwareExtended> Checked(F compute, Operands... operands) {
  std::feclearexcept(kFloatingPointFaults);
  (detail::FloatingPointBarrier(operands), ...);
  volatile HardwareExtended result = compute(operands...);
  const HardwareExtended value = result;
  if (std::fetestexcept(kFloatingPointFaults) != 0 || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace grating
