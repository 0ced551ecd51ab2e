// SPDX-License-Identifier: MIT
// Stands in for the C++ runtime's demangler in a program linked with --wrap=__cxa_demangle: every
// name is left as the compiler spells it (the runtime then prints it unchanged).
#include <cstddef>

extern "C" char* __wrap___cxa_demangle(const char*, char*, std::size_t*, int* status) {
  if (status != nullptr) *status = -2;
  return nullptr;
}
