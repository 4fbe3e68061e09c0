// Reading the extracted tree's files against their recorded checksums, for
// the verification and for the repair's second look.
#pragma once

#include "launcher/disc/tree_lists.h"
#include "launcher/disc/verification.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace launcher {

inline bool cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

// Counts the bytes of each file as done, whatever its outcome, so the bar ends full.
struct ByteProgress {
    std::atomic<double>& out;
    std::uint64_t total = 0;
    std::uint64_t done = 0;
    void add(std::uint64_t bytes) {
        done += bytes;
        if (total > 0) out.store(static_cast<double>(done) / static_cast<double>(total));
    }
};

// Checks the given files into a fresh result that counts `counted` files;
// chunk holds kChunkSize bytes.
Verification checkFiles(const std::filesystem::path& disc_dir, const std::vector<const TreeFile*>& files,
                        std::uint64_t counted, unsigned char* chunk, std::atomic<double>& progress_out,
                        const std::atomic<bool>* cancel);

}  // namespace launcher
