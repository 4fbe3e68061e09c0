// The launcher's version, from the CMake project, and the Git revision it was
// built from (empty when built outside a clone). Defined by a file the build writes.
#pragma once

namespace shell {

extern const char* const kVersion;
extern const char* const kRevision;

}  // namespace shell
