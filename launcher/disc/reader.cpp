// What every reader shares: the container's name, byte reads across sectors,
// and the choice of reader for a path.
#include "launcher/disc/reader.h"

#include "launcher/disc/containers.h"
#include "launcher/disc/reader_file.h"

#include <algorithm>
#include <cstring>

namespace launcher {

const char* formatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::iso: return "ISO";
    case ImageFormat::device: return "unidade de disco";
    case ImageFormat::chd: return "CHD";
    case ImageFormat::bin_cue: return "BIN/CUE";
    case ImageFormat::raw_bin: return "BIN";
    }
    return "?";
}

bool DiscReader::readBytes(std::uint64_t offset, void* buffer, std::size_t length) {
    if (offset > byteSize() || length > byteSize() - offset) return false;
    auto* out = static_cast<unsigned char*>(buffer);
    unsigned char sector[kSectorSize];
    while (length > 0) {
        const std::uint64_t lba = offset / kSectorSize;
        const std::size_t within = static_cast<std::size_t>(offset % kSectorSize);
        std::size_t done = 0;
        if (within == 0 && length >= kSectorSize) {
            // Whole sectors go straight into the caller's buffer.
            const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::size_t>(length / kSectorSize, 1u << 20));
            if (!readSectors(lba, count, out)) return false;
            done = std::size_t{count} * kSectorSize;
        } else {
            if (!readSectors(lba, 1, sector)) return false;
            done = std::min(length, kSectorSize - within);
            std::memcpy(out, sector + within, done);
        }
        out += done;
        offset += done;
        length -= done;
    }
    return true;
}

// Every container is told by its own file; what is left is a plain ISO or a drive.
OpenedDisc openDisc(const std::string& path) {
    if (std::optional<OpenedDisc> container = openContainer(path)) return std::move(*container);
    return openFileDisc(path);
}

}  // namespace launcher
