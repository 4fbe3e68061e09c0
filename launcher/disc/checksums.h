// Checksums of the extracted disc.
//
// While extracting, every file's bytes are hashed with XXH3 (64 bits) as they
// are copied; the checksums go to a file of their own beside .layout, one line
// per "F" line of .layout and in the same order: sixteen hex digits, a space
// and the path. Two more lines follow, for .layout and .meta.bin themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct XXH3_state_s;

namespace launcher {

// The first line of the checksum file.
inline constexpr std::string_view kChecksumHeader = "XXH3 1";

// Hashes one file's bytes as they pass through the copy buffer.
class FileHasher {
public:
    FileHasher();
    ~FileHasher();
    FileHasher(const FileHasher&) = delete;
    FileHasher& operator=(const FileHasher&) = delete;
    void reset();
    void update(const void* bytes, size_t length);
    std::uint64_t digest() const;

private:
    XXH3_state_s* state_;
};

// The checksum file's text for the files of .layout, in its order.
std::string checksumText(const std::vector<std::string>& paths, const std::vector<std::uint64_t>& checksums);

// The checksum of a whole open file, read in pieces; nothing when it cannot be read.
std::optional<std::uint64_t> fileChecksum(int fd);

// The checksum file's whole text: the files' lines, then those of .layout and .meta.bin.
std::string checksumFileText(const std::vector<std::string>& paths, const std::vector<std::uint64_t>& checksums,
                             std::uint64_t layout, std::uint64_t meta);

}  // namespace launcher
