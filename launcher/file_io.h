// Whole-file reads and writes that never throw.
#pragma once

#include "launcher/platform/platform.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

// Whether anything exists at the path, links followed; an error counts as absence.
bool pathExists(const std::filesystem::path& path);

// Size caps of the text files the launcher reads: a settings file or a mod
// manifest is a few kilobytes, a stamp one short line.
inline constexpr size_t kIniSizeLimit = 1u << 20;
inline constexpr size_t kStampSizeLimit = 4096;

// The bytes of a regular file of at most max_bytes, or nothing when it cannot
// be opened or read, is not a regular file (a folder, a FIFO, a device behind a
// link) or is bigger. A special file is never waited on. When why is given it
// receives the reason of a failure, for the player.
std::optional<std::string> readFileBytes(const std::filesystem::path& path, size_t max_bytes,
                                         std::string* why = nullptr);

// Whether a file may be replaced without losing what a player put there:
// nothing is at the path, or a regular file that can be read.
bool replaceableFile(const std::filesystem::path& path);

// The last max_bytes of a regular file (all of it when shorter), read without
// loading the rest, and whether anything before them was left out. Anything
// that is not a readable regular file gives an empty tail.
struct FileTail {
    std::string bytes;
    bool cut = false;
};
FileTail readFileTail(const std::filesystem::path& path, size_t max_bytes);

// How much of the end of the game's log the Play page shows and the support report carries.
inline constexpr size_t kLogTail = 12000;

// Writes all length bytes to the descriptor, resuming after interruptions and
// short writes; false on the first failure.
bool writeAll(int fd, const void* buffer, size_t length);

// Replaces a file so that a crash, a kill or a full disk leaves either the old
// content or the new one, never a truncated mix: writes a temporary file beside
// the target, flushes it to disk and renames it over the target. Returns false
// (and leaves the target alone) on any failure. A link is followed, so the file
// it points to is replaced and the link stays. The temporary file is locked
// while it lives, so removeStaleTemporaries can tell it from a dead one.
bool writeFileAtomically(const std::filesystem::path& target, std::string_view content);

// Removes the temporary files that writes to this target left behind when the
// process writing them was killed; those of a write still in progress stay.
void removeStaleTemporaries(const std::filesystem::path& target);

}  // namespace launcher
