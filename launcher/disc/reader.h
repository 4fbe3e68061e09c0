// The disc as logical 2048-byte sectors, whatever holds it: a plain ISO file,
// a disc drive, a CHD file or a BIN/CUE pair. Everything that reads the disc
// (the check, the walk, the copy, the sector map, verify and repair) reads
// through one DiscReader, so a container only has to turn a sector number
// into 2048 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace launcher {

inline constexpr std::uint32_t kSectorSize = 2048;
// The piece the disc is read, copied and hashed in: the copy buffer's size,
// the most one kernel copy is asked for, and so the step of the progress.
inline constexpr std::size_t kChunkSize = std::size_t(8) << 20;

enum class ImageFormat { iso, device, chd, bin_cue, raw_bin };

// The container's name as the player reads it ("ISO", "CHD", "BIN/CUE"…).
const char* formatName(ImageFormat format);

class DiscReader {
public:
    virtual ~DiscReader() = default;

    virtual ImageFormat format() const = 0;
    // How many logical sectors the disc holds.
    virtual std::uint64_t sectorCount() const = 0;
    std::uint64_t size() const { return sectorCount() * kSectorSize; }
    // The bytes of the disc the container holds: size(), or a little more when
    // a plain file ends inside a sector that is not counted. readBytes reads up
    // to here (readSectors gives that last sector padded with zeros).
    virtual std::uint64_t byteSize() const { return size(); }

    // Reads count whole sectors from lba into buffer (count * kSectorSize
    // bytes). Safe to call from several threads at once. False on any failure
    // (past the end, a read error, a damaged container); error() says why.
    virtual bool readSectors(std::uint64_t lba, std::uint32_t count, unsigned char* buffer) = 0;

    // Reads length bytes at a byte offset of the logical disc, across sectors.
    bool readBytes(std::uint64_t offset, void* buffer, std::size_t length);

    // The kernel-copy fast path: when the logical sectors lie back to back in
    // one plain file, its descriptor and the byte offset of sector 0 in it;
    // otherwise a descriptor of -1 and the copy goes through readSectors.
    struct PlainFile {
        int fd = -1;
        std::uint64_t offset = 0;
    };
    virtual PlainFile plainFile() const { return {}; }

    // The Portuguese reason of the last failure, for the player.
    virtual std::string error() const = 0;
};

// Opens the image at path with the reader its container needs. On failure the
// reader is null and error holds the message for the player.
struct OpenedDisc {
    std::unique_ptr<DiscReader> reader;
    std::string error;
};
OpenedDisc openDisc(const std::string& path);

}  // namespace launcher
