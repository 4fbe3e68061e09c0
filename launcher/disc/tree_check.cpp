/*
 * Compares a list of extracted files with their recorded sizes and checksums and sorts the
 * failures into missing and changed. checkFiles opens the tree's folder once, then lends its
 * descriptor, one hasher and one chunk buffer to checkFile for file after file. A cancel ends the
 * run early, with kVerifyCancelled as the error beside whatever was found so far.
 */
#include "launcher/disc/tree_check.h"

#include "launcher/disc/checksums.h"
#include "launcher/disc/reader.h"
#include "launcher/platform/platform.h"
#include "launcher/platform/tree_path.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace launcher {

namespace {

enum class FileState { Good, Missing, Changed };

// Read through the tree's own folders only: a link, a name that leaves the
// tree, a FIFO or a device in a file's place is a missing file, never waited on.
FileState checkFile(int disc, const TreeFile& file, unsigned char* chunk, FileHasher& hasher, ByteProgress& progress,
                    const std::atomic<bool>* cancel) {
    TreeProblem why = TreeProblem::none;
    FileDescriptor in(openTreeFile(disc, file.path, why));
    if (!in.valid() || fileKind(in.get()) != FileKind::regular) {
        progress.add(file.size);
        return FileState::Missing;
    }
    // A different size settles the outcome without reading a byte.
    if (fileSize(in.get()) != file.size) {
        progress.add(file.size);
        return FileState::Changed;
    }
    // The hasher still holds the previous file's state.
    hasher.reset();
    std::uint64_t offset = 0;
    while (offset < file.size && !cancelled(cancel)) {
        const size_t length = static_cast<size_t>(std::min<std::uint64_t>(file.size - offset, kChunkSize));
        if (cancelled(cancel) || !readAt(in.get(), chunk, length, offset)) {
            // Earlier chunks are already counted, so only the unread rest is added.
            progress.add(file.size - offset);
            return FileState::Changed;
        }
        hasher.update(chunk, length);
        offset += length;
        progress.add(length);
    }
    // An empty file skips the loop and is judged by the digest of no bytes.
    return hasher.digest() == file.checksum ? FileState::Good : FileState::Changed;
}

}  // namespace

Verification checkFiles(const fs::path& disc_dir, const std::vector<const TreeFile*>& files, std::uint64_t counted,
                        unsigned char* chunk, std::atomic<double>& progress_out, const std::atomic<bool>* cancel) {
    Verification result;
    result.ran = true;
    result.files = counted;
    FileDescriptor disc(openTreeFolder(disc_dir));
    if (!disc.valid()) {
        result.error = kNotExtracted;
        return result;
    }
    ByteProgress progress{progress_out};
    // The total must be complete before the first add, which divides by it.
    for (const TreeFile* file : files) progress.total += file->size;
    FileHasher hasher;
    for (const TreeFile* file : files) {
        if (cancelled(cancel)) {
            result.error = kVerifyCancelled;
            break;
        }
        switch (checkFile(disc.get(), *file, chunk, hasher, progress, cancel)) {
        case FileState::Good: break;
        case FileState::Missing: result.missing.push_back(file->path); break;
        case FileState::Changed: result.changed.push_back(file->path); break;
        }
    }
    // A cancel during the last file never meets the check at the top of the loop; the half-read
    // file may then be listed as changed, and this error marks the result as incomplete.
    if (cancelled(cancel)) result.error = kVerifyCancelled;
    std::sort(result.missing.begin(), result.missing.end());
    std::sort(result.changed.begin(), result.changed.end());
    return result;
}

}  // namespace launcher
