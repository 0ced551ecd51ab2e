// SPDX-License-Identifier: MIT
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

// The five operations the two sides are compared on; square root takes the first operand only.
enum class Op { kAdd, kSubtract, kMultiply, kDivide, kSquareRoot };

struct Outcome {
  Extended value;
  ExtendedFlags flags;
};

inline bool SameFlags(ExtendedFlags a, ExtendedFlags b) {
  return a.invalid == b.invalid && a.division_by_zero == b.division_by_zero &&
         a.overflow == b.overflow;
}

// The software Extended's answer.
inline Outcome Software(Op op, Extended a, Extended b) {
  Outcome out{};
  switch (op) {
    case Op::kAdd: out.value = grating::Add(a, b, out.flags); break;
    case Op::kSubtract: out.value = grating::Subtract(a, b, out.flags); break;
    case Op::kMultiply: out.value = grating::Multiply(a, b, out.flags); break;
    case Op::kDivide: out.value = grating::Divide(a, b, out.flags); break;
    case Op::kSquareRoot: out.value = grating::SquareRoot(a, out.flags); break;
  }
  return out;
}

// The unit's answer under the exercise's control word.
inline Outcome Hardware(Op op, Extended a, Extended b) {
  LoadControlWord(kControlWord);
  const long double x = ToHardware(a);
  const long double y = ToHardware(b);
  Clear();
  long double r = 0;
  switch (op) {
    case Op::kAdd: r = Add(x, y); break;
    case Op::kSubtract: r = Subtract(x, y); break;
    case Op::kMultiply: r = Multiply(x, y); break;
    case Op::kDivide: r = Divide(x, y); break;
    case Op::kSquareRoot: r = SquareRoot(x); break;
  }
  const ExtendedFlags flags = Raised();
  return Outcome{FromHardware(r), flags};
}

}  // namespace grating::x87
