// SPDX-License-Identifier: MIT
#pragma once

// The built programs that the end-to-end tests start, and the build folder they run in (the
// driver file lies there). The paths come from tests/e2e/CMakeLists.txt.
namespace grating::e2e {

inline constexpr const char* kGratingProgram = GRATING_PROGRAM;
inline constexpr const char* kKeyProgram = GRATING_KEY_PROGRAM;
inline constexpr const char* kTerminalProbe = GRATING_TERMINAL_PROBE;
inline constexpr const char* kBuildFolder = GRATING_BUILD_FOLDER;

}  // namespace grating::e2e
