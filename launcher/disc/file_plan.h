// From the file records of the directory walk to what the copy writes.
//
// A file stored in several extents (ISO 9660's multi-extent records, one name
// on each piece) becomes one file. Names that share one extent (hard links,
// as genisoimage and xorriso write them) share one copy of the data. A path
// named twice (the same folder listed twice, a file in two versions) ends as
// its last record, as writing the list in order would leave it; every path is
// copied once, so the parallel copy cannot mix two records into one file.
#pragma once

#include "launcher/disc/copy.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace launcher {

// One file record of a directory, in the walk's order.
struct FileRecord {
    std::string path;
    std::uint32_t lba;
    std::uint32_t size;
    bool more_extents;  // ISO 9660's multi-extent flag: the next record continues this file
};

struct FilePlan {
    std::vector<Entry> files;   // every name in record order: the "F" lines and the checksum lines
    std::vector<Entry> copies;  // the files whose bytes are copied: one per extent, each path once
    // For each of files, the index in copies whose bytes it ends up with
    // (its own copy, a copy it is linked to, or the later record of its path).
    std::vector<size_t> source;
    // The surviving names whose bytes are another name's copy: the path and
    // the index in copies it is linked to.
    std::vector<std::pair<std::string, size_t>> links;
    std::uint64_t copy_bytes = 0;  // the bytes of copies together
};

// Joins, groups and orders the records. Returns the player's message when a
// file's pieces do not lie back to back on the disc (the sector map has one
// line per file and could not place them), empty otherwise.
std::string planFiles(std::vector<FileRecord> records, FilePlan& plan);

}  // namespace launcher
