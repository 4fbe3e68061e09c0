// The disc image: checking a chosen image, extracting it into the disc
// folder, and telling whether the extracted tree is usable.
#pragma once

#include "launcher/file_io.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

namespace launcher {

// Result of checking a path that should name the supported disc image.
struct IsoInfo {
    bool exists = false;
    bool valid = false;
    std::uint64_t size = 0;
    std::string message;
};

IsoInfo inspectImage(const std::string& path);

// Why a path cannot become the chosen image, in the player's words; null when
// it can. launcher.ini keeps the path on one line, so a line break in a name
// would lose it.
const char* imagePathProblem(const std::string& path);

// Whether the path names a file or a drive that can hold a disc image, by its
// status alone: nothing is opened.
bool imagePresent(const std::string& path);

// "<size> <mtime in ns since 1970>" of an image; identifies the image a tree was made from.
std::string isoStamp(const std::string& path);
std::string stampText(std::uint64_t size, std::int64_t modified_ns);
// The stamp line of an extracted tree (its first line, at most a few KiB), empty when there is none.
std::string treeStamp(const std::filesystem::path& disc_dir);
// Whether two stamps name the same image. Times are compared in whole 100-ns
// ticks, the finest both systems keep: Windows reads every filesystem's times
// at that precision (and NTFS stores them so), Linux gives ext4's
// nanoseconds, exFAT's 10 ms are whole ticks. A tree extracted on one system of
// a dual boot is then ready on the other for the same image file.
bool sameImageStamp(const std::string& a, const std::string& b);

// Extracts every file of the image into a new folder beside disc_dir, writes
// .layout, .meta.bin and, last, .extracted, and only then puts the new tree in
// disc_dir's place; a failed or cancelled run leaves disc_dir as it was.
// Publishes the fraction of file bytes copied into progress and stops soon
// after cancel turns true. Returns the error message, empty on success.
std::string extractDisc(const std::string& image, const std::string& disc_dir, std::atomic<double>& progress,
                        const std::atomic<bool>* cancel = nullptr);

class MemoryTree;

// The same extraction with the tree kept in memory instead of on disk (no
// folder is touched): the fuzz targets check there everything the run wrote.
std::string extractToMemory(const std::string& image, MemoryTree& tree, std::atomic<double>& progress);

// Writes the image's .layout and .meta.bin, as an extraction makes them, into
// folder and nothing else; the repair of a damaged disc map. Returns the
// error message, empty on success.
std::string writeDiscMap(const std::string& image, const std::string& folder);

// Whether the tree in disc_dir can be played: extracted whole (.extracted and
// .layout are there) and, while the chosen image is there, made from it.
bool treeReady(const std::filesystem::path& disc_dir, const std::string& image);

}  // namespace launcher
