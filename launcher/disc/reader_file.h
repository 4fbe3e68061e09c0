// The disc read straight from a plain ISO file or a disc drive, where sector n
// lies at byte n * 2048.
#pragma once

#include "launcher/disc/reader.h"

namespace launcher {

OpenedDisc openFileDisc(const std::string& path);

}  // namespace launcher
