// The extracted tree's lists, as verification and repair read them: the files
// .layout names with the checksums recorded for them, and the checksums of
// the disc map itself.
#pragma once

#include "launcher/disc/verification.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace launcher {

inline constexpr const char* kNotExtracted =
    "Nenhuma extra\u00e7\u00e3o completa em recomp/disc: extraia a ISO primeiro";

struct TreeFile {
    std::string path;
    std::uint64_t lba = 0;
    std::uint64_t size = 0;
    std::uint64_t checksum = 0;
};

// The files as they stand on disk: when two "F" lines share a path, the later
// one was written over the earlier and is the one to check. The map's own
// checksums, when the tree has them, are checked beside the files.
struct TreeLists {
    std::vector<TreeFile> files;
    std::string error;
    bool map_recorded = false;  // trees of older launchers have no checksums of the map
    std::uint64_t layout_expected = 0, meta_expected = 0;
};

// .layout and .checksums, read side by side; error says why they cannot be used.
TreeLists readTreeLists(const std::filesystem::path& disc);

// The map's damage, as names in the lists: .layout whose bytes are not the
// recorded ones; .meta.bin missing, cut or overwritten.
void checkMap(const std::filesystem::path& disc, const TreeLists& tree, Verification& result);

}  // namespace launcher
