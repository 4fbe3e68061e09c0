// The containers a player keeps a disc in besides a plain ISO file (or the
// disc in a drive, which the file reader reads): CHD files, cue sheets with
// their .bin, a raw .bin alone. Each factory opens one kind; openContainer
// picks the kind.
#pragma once

#include "launcher/disc/reader.h"

#include <optional>
#include <string>

namespace launcher {

// A CHD file (compressed hunks): a CD image's first data track, or the
// bytes of a hard-disk, raw or DVD image as 2048-byte sectors.
OpenedDisc openChd(const std::string& path);
// A cue sheet and the .bin of its first data track.
OpenedDisc openCue(const std::string& path);
// A .bin of 2352-byte sectors without its cue sheet, known by the CD sync pattern.
OpenedDisc openRawBin(const std::string& path);

// The container of the file at path, told by its content (and a cue sheet
// by its name); nothing when it is none of these, which leaves a plain ISO.
std::optional<ImageFormat> containerFormat(const std::string& path);
// Opens path with the factory of its container; nothing when it has none.
std::optional<OpenedDisc> openContainer(const std::string& path);

}  // namespace launcher
