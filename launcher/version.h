// The launcher's version, as the About page, the support report and the command line show it.
#pragma once

namespace launcher {

inline constexpr const char* kVersion = "0.1";

}  // namespace launcher
