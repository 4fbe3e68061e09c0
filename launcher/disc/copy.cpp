#include "launcher/disc/copy.h"

#include "launcher/disc/checksums.h"
#include "launcher/file_io.h"
#include "launcher/platform/platform.h"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

namespace launcher {

namespace {

// Reads and writes of the fallback. Small writes keep the new page-cache
// folios small: large ones must come from whole free blocks of memory, which
// a virtual machine's host may have taken back and has to fault in again.
constexpr size_t kPieceSize = 128u << 10;
constexpr unsigned kMaxWorkers = 4;
// A batch is one large file, or small files of one folder up to these.
constexpr std::uint64_t kBatchBytes = 8u << 20;
constexpr size_t kBatchFiles = 64;

std::string_view folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash);
}

// Entries whose path comes again later in the list: only the last is copied,
// which leaves the tree as writing them all in order would. Names of one
// folder are listed together, so one folder is looked at at a time.
std::vector<bool> supersededEntries(const std::vector<Entry>& files) {
    std::vector<bool> superseded(files.size(), false);
    std::unordered_map<std::string_view, size_t> last;
    for (size_t i = 0; i < files.size(); ++i) {
        if (i > 0 && folderOf(files[i].path) != folderOf(files[i - 1].path)) last.clear();
        auto [it, fresh] = last.try_emplace(files[i].path, i);
        if (!fresh) {
            superseded[it->second] = true;
            it->second = i;
        }
    }
    return superseded;
}

// What the workers of one copy share.
class Shared {
public:
    explicit Shared(const CopyJob& job) : job_(job) {}

    // The next batch [begin, end) of the list; empty when none is left.
    std::pair<size_t, size_t> claim() {
        std::lock_guard lock(mutex_);
        const std::vector<Entry>& files = *job_.files;
        const size_t begin = next_;
        std::uint64_t bytes = 0;
        while (next_ < files.size() && next_ - begin < kBatchFiles && bytes < kBatchBytes &&
               (next_ == begin || folderOf(files[next_].path) == folderOf(files[begin].path)))
            bytes += files[next_++].size;
        return {begin, next_};
    }

    void advance(std::uint64_t bytes) {
        if (bytes == 0) return;  // nothing moved (and no total to divide by when every file is empty)
        const std::uint64_t now = copied_ += bytes;
        const double fraction = static_cast<double>(now) / static_cast<double>(job_.total_bytes);
        // Workers finish chunks in any order; the published fraction only rises.
        double seen = job_.progress->load();
        while (fraction > seen && !job_.progress->compare_exchange_weak(seen, fraction)) {
        }
    }

    void fail(CopyFailure failure) {
        std::lock_guard lock(mutex_);
        if (failure_.step == CopyFailure::Step::none) failure_ = std::move(failure);
        stop_ = true;
    }

    // Another worker failed, or the run was cancelled (which this reports, once).
    bool stopped() {
        if (!stop_ && job_.cancel != nullptr && job_.cancel->load()) fail({CopyFailure::Step::cancelled, {}, 0});
        return stop_;
    }
    CopyFailure failure() {
        std::lock_guard lock(mutex_);
        return failure_;
    }

private:
    const CopyJob& job_;
    std::mutex mutex_;
    size_t next_ = 0;
    std::atomic<std::uint64_t> copied_{0};
    std::atomic<bool> stop_{false};
    CopyFailure failure_;
};

// Copies length bytes at offset of the disc to the output's current end.
// The kernel copies what it can; the rest goes through the buffer, which also
// tells a failed read from a failed write. kernel_copy turns off for good when
// the kernel cannot (another filesystem, an image that is a device) or the
// disc is no plain file or the tree is not on disk.
CopyFailure::Step copyChunk(DiscReader& image, std::uint64_t offset, TreeSink& tree, int out, size_t length,
                            unsigned char* buffer, bool& kernel_copy, FileHasher* hasher, int& error) {
    size_t done = 0;
    const DiscReader::PlainFile plain = image.plainFile();
    if (plain.fd < 0 || !tree.kernelCopies()) kernel_copy = false;
    while (kernel_copy && done < length) {
        const std::int64_t n = kernelCopy(plain.fd, plain.offset + offset + done, out, length - done);
        if (n <= 0) kernel_copy = false;
        else done += static_cast<size_t>(n);
    }
    // What the kernel copied is hashed from the image, which it has just put in the page cache.
    for (size_t hashed = 0; hasher != nullptr && hashed < done;) {
        const size_t piece = std::min(kPieceSize, done - hashed);
        setSystemError(0);
        if (!image.readBytes(offset + hashed, buffer, piece)) {
            error = lastSystemError();
            return CopyFailure::Step::read;
        }
        hasher->update(buffer, piece);
        hashed += piece;
    }
    while (done < length) {
        const size_t piece = std::min(kPieceSize, length - done);
        setSystemError(0);
        if (!image.readBytes(offset + done, buffer, piece)) {
            error = lastSystemError();
            return CopyFailure::Step::read;
        }
        setSystemError(0);
        if (!tree.write(out, buffer, piece)) {
            error = lastSystemError();
            return CopyFailure::Step::write;
        }
        if (hasher != nullptr) hasher->update(buffer, piece);
        done += piece;
    }
    return CopyFailure::Step::none;
}

std::string_view nameOf(const std::string& path) { return std::string_view(path).substr(path.rfind('/') + 1); }

// folder is the entry's folder, opened: a name inside it needs no path walk.
CopyFailure copyEntry(const CopyJob& job, Shared& shared, size_t index, int folder, unsigned char* buffer,
                      bool& kernel_copy, FileHasher& hasher) {
    const Entry& entry = (*job.files)[index];
    const std::string name(nameOf(entry.path));
    SinkHandle out(*job.tree, job.tree->createIn(folder, name));
    if (!out.valid()) return {CopyFailure::Step::create, entry.path, lastSystemError()};
    std::uint64_t offset = std::uint64_t{entry.lba} * kSectorSize;
    std::uint64_t left = entry.size;
    hasher.reset();
    FileHasher* const hashing = job.checksums != nullptr ? &hasher : nullptr;
    while (left > 0 && !shared.stopped()) {
        const size_t length = static_cast<size_t>(std::min<std::uint64_t>(left, kChunkSize));
        int error = 0;
        const CopyFailure::Step step =
            copyChunk(*job.disc_image, offset, *job.tree, out.get(), length, buffer, kernel_copy, hashing, error);
        if (step != CopyFailure::Step::none) return {step, entry.path, error};
        offset += length;
        left -= length;
        shared.advance(length);
    }
    setSystemError(0);
    if (!out.close()) return {CopyFailure::Step::write, entry.path, lastSystemError()};
    if (hashing != nullptr) (*job.checksums)[index] = hasher.digest();  // each worker writes its own files' slots
    return {};
}

void work(const CopyJob& job, Shared& shared, const std::vector<bool>& superseded, unsigned char* buffer) {
    bool kernel_copy = true;
    FileHasher hasher;
    for (auto [begin, end] = shared.claim(); begin < end; std::tie(begin, end) = shared.claim()) {
        SinkHandle folder(*job.tree, job.tree->openFolder(std::string(folderOf((*job.files)[begin].path))));
        const int folder_error = lastSystemError();
        for (size_t i = begin; i < end; ++i) {
            if (shared.stopped()) return;
            const Entry& entry = (*job.files)[i];
            if (superseded[i]) {
                shared.advance(entry.size);
                continue;
            }
            CopyFailure failure = folder.valid() ? copyEntry(job, shared, i, folder.get(), buffer, kernel_copy, hasher)
                                                 : CopyFailure{CopyFailure::Step::create, entry.path, folder_error};
            if (failure.step != CopyFailure::Step::none) return shared.fail(std::move(failure));
        }
    }
}

}  // namespace

CopyFailure copyImageFiles(const CopyJob& job, unsigned char* buffer, size_t buffer_size) {
    assert(buffer_size >= 4 * kPieceSize && "the copy buffer holds a piece for each worker");
    assert(job.disc_image != nullptr && job.tree != nullptr && job.files != nullptr && job.progress != nullptr &&
           "a copy needs a disc, a tree, a list and a bar");
    const std::vector<bool> superseded = supersededEntries(*job.files);
    Shared shared(job);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // No more workers than batches: a small disc is copied without starting a thread.
    const size_t batches = job.files->size() / kBatchFiles + job.total_bytes / kBatchBytes + 1;
    const size_t workers = std::min<size_t>({kMaxWorkers, cores, buffer_size / kPieceSize, batches});
    std::vector<std::thread> helpers;
    for (size_t k = 1; k < workers; ++k) {
        try {
            helpers.emplace_back(work, std::cref(job), std::ref(shared), std::cref(superseded),
                                 buffer + k * kPieceSize);
        } catch (const std::system_error&) {
            break;  // fewer workers do the same work
        }
    }
    work(job, shared, superseded, buffer);
    for (std::thread& helper : helpers) helper.join();
    return shared.failure();
}

}  // namespace launcher
