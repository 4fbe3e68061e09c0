// The launcher's version, as the About page, the support report and the command line show it.
// It comes from the CMake project, so a release changes it in one place.
#pragma once

namespace launcher {

inline constexpr const char* kVersion = LAUNCHER_PROJECT_VERSION;

// The Git revision the launcher was built from, "-modificado" after it when the
// tree had changes; empty when built outside a clone. Written at each build
// by cmake/write_version.cmake.
extern const char* const kRevision;

}  // namespace launcher
