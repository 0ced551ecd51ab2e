#include "optics/float_environment.h"

#include <cstdint>

#if !defined(__x86_64__) && !defined(__i386__)
#error "The floating-point environment is written for the x87 unit and SSE"
#endif

namespace grating {
namespace {

// x87 control word: bits 0..5 mask invalid, denormal, zero divide, overflow, underflow and
// precision; bits 8..9 = 11 select the 64-bit significand; bits 10..11 = 00 round to nearest.
constexpr std::uint16_t kX87ControlWord = 0x037F;
// MXCSR: bits 7..12 mask the six exceptions; rounding to nearest; no flush to zero, denormals
// taken as they are; no flag raised.
constexpr std::uint32_t kMxcsr = 0x1F80;

}  // namespace

void SetExerciseFloatingPointEnvironment() {
  std::uint16_t control_word = kX87ControlWord;
  std::uint32_t mxcsr = kMxcsr;
  __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(control_word) : "memory");
  __asm__ __volatile__("ldmxcsr %0" : : "m"(mxcsr) : "memory");
}

FloatingPointControl CurrentFloatingPointControl() {
  FloatingPointControl control{};
  __asm__ __volatile__("fnstcw %0" : "=m"(control.x87_control_word) : : "memory");
  __asm__ __volatile__("stmxcsr %0" : "=m"(control.mxcsr) : : "memory");
  return control;
}

}  // namespace grating
