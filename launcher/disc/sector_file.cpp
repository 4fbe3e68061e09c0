/*
 * Serves 2048-byte disc sectors from a file that holds them back to back, cutting the data out of
 * longer raw sectors. Requests are checked against the layout first, and a failure stores the
 * reader's fixed message, under a mutex, for error() to return.
 */
#include "launcher/disc/sector_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace launcher {

namespace {
constexpr std::uint32_t kBatchSectors = 64;  // raw sectors read at once
}

SectorFileReader::SectorFileReader(FileDescriptor file, ImageFormat format, SectorLayout layout, std::string read_error)
    : file_(std::move(file)), format_(format), layout_(layout), read_error_(std::move(read_error)) {}

bool SectorFileReader::readSectors(std::uint64_t lba, std::uint32_t count, unsigned char* buffer) {
    // Subtracting, rather than adding lba and count, keeps the check from wrapping: with 100
    // sectors, lba 98 and count 3 fail because 3 > 2.
    if (lba > layout_.sectors || count > layout_.sectors - lba) return fail();
    const std::uint64_t stride = layout_.sector_bytes;
    if (stride == kSectorSize) return readAt(file_.get(), buffer, std::size_t{count} * kSectorSize, layout_.first_byte + lba * stride) || fail();
    // Raw sectors: read a batch whole, keep each one's 2048 bytes of data.
    thread_local std::vector<unsigned char> raw;
    raw.resize(std::size_t{kBatchSectors} * stride);
    for (std::uint32_t done = 0; done < count;) {
        // A count of 150 is read as 64, 64 and 22 sectors, so raw never needs more than
        // kBatchSectors strides.
        const std::uint32_t batch = std::min(kBatchSectors, count - done);
        if (!readAt(file_.get(), raw.data(), std::size_t{batch} * stride, layout_.first_byte + (lba + done) * stride)) return fail();
        for (std::uint32_t k = 0; k < batch; ++k)
            std::memcpy(buffer + std::size_t{done + k} * kSectorSize, raw.data() + k * stride + layout_.data_offset, kSectorSize);
        done += batch;
    }
    return true;
}

DiscReader::PlainFile SectorFileReader::plainFile() const {
    // Raw sectors break up the data, so no single offset could describe it.
    if (layout_.sector_bytes != kSectorSize) return {};
    return {file_.get(), layout_.first_byte};
}

std::string SectorFileReader::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

bool SectorFileReader::fail() {
    std::lock_guard lock(mutex_);
    error_ = read_error_;
    return false;
}

}  // namespace launcher
