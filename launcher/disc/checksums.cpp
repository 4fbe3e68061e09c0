// Hashing the extracted files and writing the checksum file.
#include "launcher/disc/checksums.h"

#include "launcher/platform/platform.h"
#include "launcher/runner_contract.h"

#include <cinttypes>
#include <cstdio>

#include <xxhash.h>

namespace launcher {

// The object owns the state that XXH3 allocates and frees it in the destructor, which is why
// copying is deleted. The reset here makes a new hasher ready for update at once; a reused one
// needs reset before each file, or the digest would cover both files' bytes.
FileHasher::FileHasher() : state_(XXH3_createState()) { reset(); }
FileHasher::~FileHasher() { XXH3_freeState(state_); }
void FileHasher::reset() { XXH3_64bits_reset(state_); }
void FileHasher::update(const void* bytes, size_t length) { XXH3_64bits_update(state_, bytes, length); }
// Reading the digest leaves the state as it was, so further updates may follow.
std::uint64_t FileHasher::digest() const { return XXH3_64bits_digest(state_); }

std::string checksumText(const std::vector<std::string>& paths, const std::vector<std::uint64_t>& checksums) {
    std::string text = std::string(kChecksumHeader) + "\n";
    // Sixteen digits and the terminating zero; 0x1f becomes 000000000000001f.
    char hex[17];
    // Paths and checksums are paired by index, and the shorter list ends the text.
    for (size_t i = 0; i < paths.size() && i < checksums.size(); ++i) {
        std::snprintf(hex, sizeof hex, "%016" PRIx64, checksums[i]);
        text += hex;
        text += ' ';
        text += paths[i];
        text += '\n';
    }
    return text;
}

// Hashes from the descriptor's current position to its end and leaves it open for the caller.
std::optional<std::uint64_t> fileChecksum(int fd) {
    FileHasher hasher;
    char buffer[65536];
    for (;;) {
        const std::int64_t n = readSome(fd, buffer, sizeof buffer);
        // A failed read drops the partial hash, so a checksum is returned only after the end was
        // reached.
        if (n < 0) return std::nullopt;
        if (n == 0) return hasher.digest();
        hasher.update(buffer, static_cast<size_t>(n));
    }
}

namespace {

std::string mapLine(std::uint64_t checksum, const char* name) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, checksum);
    return std::string(hex) + " " + name + "\n";
}

}  // namespace

// The disc map too, after the files: the game reads its sectors through .layout and .meta.bin.
std::string checksumFileText(const std::vector<std::string>& paths, const std::vector<std::uint64_t>& checksums,
                             std::uint64_t layout, std::uint64_t meta) {
    return checksumText(paths, checksums) + mapLine(layout, contract::kLayoutFile) + mapLine(meta, contract::kMetaFile);
}

}  // namespace launcher
