// For now the arctangent and the sine of the x87 unit, until the software ones replace this file.
#include <cfenv>
#include <cmath>
#include <cstring>

#include "optics/extended_functions.h"

namespace grating {
namespace {

long double ToHardware(Extended value) {
  long double hardware = 0;
  std::memcpy(&hardware, &value.significand, 8);
  std::memcpy(reinterpret_cast<unsigned char*>(&hardware) + 8, &value.sign_exponent, 2);
  return hardware;
}

Extended FromHardware(long double hardware, ExtendedFlags& flags) {
  if (std::fetestexcept(FE_INVALID)) flags.invalid = true;
  if (std::fetestexcept(FE_OVERFLOW)) flags.overflow = true;
  Extended value;
  std::memcpy(&value.significand, &hardware, 8);
  std::memcpy(&value.sign_exponent, reinterpret_cast<const unsigned char*>(&hardware) + 8, 2);
  return value;
}

}  // namespace

Extended Arctangent(Extended x, ExtendedFlags& flags) {
  std::feclearexcept(FE_ALL_EXCEPT);
  return FromHardware(atanl(ToHardware(x)), flags);
}

Extended Sine(Extended x, ExtendedFlags& flags) {
  std::feclearexcept(FE_ALL_EXCEPT);
  return FromHardware(sinl(ToHardware(x)), flags);
}

}  // namespace grating
