// A disc whose sectors lie one after another in a file or a device, each
// sector_bytes long with its 2048 bytes of data at data_offset: a .bin of
// raw 2352-byte sectors, the data track of a cue sheet, a disc in a drive.
#pragma once

#include "launcher/disc/reader.h"
#include "launcher/platform/platform.h"

#include <mutex>
#include <string>

namespace launcher {

struct SectorLayout {
    std::uint64_t first_byte = 0;  // where sector 0 starts in the file
    std::uint32_t sector_bytes = 2048;
    std::uint32_t data_offset = 0;
    std::uint64_t sectors = 0;
};

class SectorFileReader : public DiscReader {
public:
    // read_error is the message of a failed read.
    SectorFileReader(FileDescriptor file, ImageFormat format, SectorLayout layout, std::string read_error);

    ImageFormat format() const override { return format_; }
    std::uint64_t sectorCount() const override { return layout_.sectors; }
    bool readSectors(std::uint64_t lba, std::uint32_t count, unsigned char* buffer) override;
    PlainFile plainFile() const override;
    std::string error() const override;

private:
    bool fail();

    FileDescriptor file_;
    ImageFormat format_;
    SectorLayout layout_;
    std::string read_error_;
    mutable std::mutex mutex_;
    std::string error_;
};

}  // namespace launcher
