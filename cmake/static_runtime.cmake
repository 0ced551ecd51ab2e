# SPDX-License-Identifier: MIT
# The C++ runtime linked into a program or module, unused code left out. The runtime's message for
# an exception that nothing caught spells the exception's type as the compiler does, so that its
# demangler (some 40 KB of code, loaded with the rest) is left out too. A program that the system
# relocates as it loads has its relative relocations packed.
function(grating_link_runtime_statically target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/plain_type_names.cpp)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc LINKER:--gc-sections
    LINKER:--wrap=__cxa_demangle)
  if(NOT CMAKE_EXE_LINKER_FLAGS MATCHES "(^| )-static( |$)")
    target_link_options(${target} PRIVATE LINKER:-z,pack-relative-relocs)
  endif()
endfunction()
