// Copying the image's files into the extracted tree, for the extraction.
//
// A few workers share the file list, each taking a batch of consecutive
// files (one large file, or up to a few dozen small ones of one folder), so
// small files are created side by side and large ones copied side by side.
// When the disc is a plain file the kernel moves the bytes (no trip through
// user memory, and shared blocks on filesystems that can); otherwise, or
// where it cannot, a small piece of the copy buffer per worker does, read
// through the disc's reader.
#pragma once

#include "launcher/disc/reader.h"
#include "launcher/disc/tree_sink.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace launcher {

// One file of the image.
struct Entry {
    std::string path;  // relative to the disc folder, components joined by "/"
    std::uint32_t lba;
    std::uint64_t size;  // a file in several extents can pass 4 GiB
};

// Why a copy stopped; step none means every file is in place.
struct CopyFailure {
    enum class Step { none, cancelled, create, read, write };
    Step step = Step::none;
    std::string path;  // relative path of the file
    int error = 0;     // errno of the failing call, 0 when it set none
};

struct CopyJob {
    DiscReader* disc_image = nullptr;
    TreeSink* tree = nullptr;
    const std::vector<Entry>* files = nullptr;
    std::uint64_t total_bytes = 0;
    std::atomic<double>* progress = nullptr;  // fraction of total_bytes copied, only ever rising
    const std::atomic<bool>* cancel = nullptr;  // set by another thread to stop between chunks; null: never
    // The XXH3 checksum of each file, by its index in files (sized like it); null: none taken.
    std::vector<std::uint64_t>* checksums = nullptr;
};

// Creates every file of the list in job.tree (folders must exist, links
// are not followed) and copies its bytes. A later file of the same path wins, as if the files were
// written in list order. buffer holds at least 512 KiB.
CopyFailure copyImageFiles(const CopyJob& job, unsigned char* buffer, size_t buffer_size);

}  // namespace launcher
