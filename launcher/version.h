// The launcher's version, as the About page, the support report and the command line show it.
// It comes from the CMake project, so a release changes it in one place.
#pragma once

namespace launcher {

inline constexpr const char* kVersion = LAUNCHER_PROJECT_VERSION;

}  // namespace launcher
