#pragma once
// The x87 unit as the reference for the software Extended: the same 80 bits in its registers, with
// the exercise's control word (round to nearest, 64-bit significand, every exception masked).
// Tests only, and x86 only.

#if !defined(__x86_64__) && !defined(__i386__)
#error "The x87 reference needs an x86 processor"
#endif

#include <cfenv>
#include <cstdint>
#include <cstring>

#include "optics/extended.h"

namespace grating::x87 {

inline long double ToHardware(Extended value) {
  long double hardware = 0;  // also clears the padding beyond the 80 bits
  std::memcpy(&hardware, &value.significand, 8);
  std::memcpy(reinterpret_cast<unsigned char*>(&hardware) + 8, &value.sign_exponent, 2);
  return hardware;
}

inline Extended FromHardware(long double hardware) {
  Extended value;
  std::memcpy(&value.significand, &hardware, 8);
  std::memcpy(&value.sign_exponent, reinterpret_cast<const unsigned char*>(&hardware) + 8, 2);
  return value;
}

inline constexpr std::uint16_t kControlWord = 0x037F;           // nearest, 64 bits, all masked
inline constexpr std::uint16_t kControlWordTowardZero = 0x0F7F;  // the same, rounding toward zero

inline void LoadControlWord(std::uint16_t control_word) {
  __asm__ __volatile__("fldcw %0" : : "m"(control_word) : "memory");
}

// The flags the unit raised since `Clear`, as the software reports them.
inline void Clear() { std::feclearexcept(FE_ALL_EXCEPT); }
inline ExtendedFlags Raised() {
  ExtendedFlags flags;
  flags.invalid = std::fetestexcept(FE_INVALID) != 0;
  flags.division_by_zero = std::fetestexcept(FE_DIVBYZERO) != 0;
  flags.overflow = std::fetestexcept(FE_OVERFLOW) != 0;
  return flags;
}

// One instruction each, the first operand in st(0) and the second in st(1).
inline long double Add(long double a, long double b) {
  long double r;
  __asm__ __volatile__("fadd %%st(1), %%st" : "=t"(r) : "0"(a), "u"(b));
  return r;
}
inline long double Subtract(long double a, long double b) {
  long double r;
  __asm__ __volatile__("fsub %%st(1), %%st" : "=t"(r) : "0"(a), "u"(b));
  return r;
}
inline long double Multiply(long double a, long double b) {
  long double r;
  __asm__ __volatile__("fmul %%st(1), %%st" : "=t"(r) : "0"(a), "u"(b));
  return r;
}
inline long double Divide(long double a, long double b) {
  long double r;
  __asm__ __volatile__("fdiv %%st(1), %%st" : "=t"(r) : "0"(a), "u"(b));
  return r;
}
inline long double SquareRoot(long double a) {
  long double r;
  __asm__ __volatile__("fsqrt" : "=t"(r) : "0"(a));
  return r;
}
// The 32-bit integer store under the control word in force.
inline std::int32_t StoreInteger(long double a) {
  std::int32_t r;
  __asm__ __volatile__("fistpl %0" : "=m"(r) : "t"(a) : "st");
  return r;
}

}  // namespace grating::x87
