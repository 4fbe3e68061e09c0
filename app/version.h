// The Git revision the launcher was built from (empty when built outside a
// clone). Defined by a file the build writes; the version is launcher::kVersion.
#pragma once

namespace shell {

extern const char* const kRevision;

}  // namespace shell
