// The disc in a drive (or any readable block device), read as it lies: its
// 2048-byte sectors one after another from byte 0.
#include "launcher/disc/containers.h"
#include "launcher/disc/sector_file.h"
#include "launcher/disc_staging.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace launcher {

// Opens the device and checks it before building a reader on the descriptor. Failures after the
// open close the descriptor here; on success it is handed to the reader.
OpenedDisc openBlockDevice(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOMEDIUM) return {nullptr, "N\u00e3o h\u00e1 disco na unidade " + path};
        return {nullptr, "N\u00e3o foi poss\u00edvel abrir a unidade " + path + ": " + systemReason(errno)};
    }
    struct stat info {};
    std::uint64_t bytes = 0;
    // The tests run in order, so the size is asked only of a real block device. Less than one
    // whole sector counts as no disc.
    if (::fstat(fd, &info) != 0 || !S_ISBLK(info.st_mode) || ::ioctl(fd, BLKGETSIZE64, &bytes) != 0 ||
        bytes < kSectorSize) {
        ::close(fd);
        return {nullptr, "N\u00e3o h\u00e1 disco na unidade " + path};
    }
    // The division drops a partial last sector: 5000 bytes give 2 sectors.
    SectorLayout layout{0, kSectorSize, 0, bytes / kSectorSize};
    return {std::make_unique<SectorFileReader>(fd, ImageFormat::device, layout, "Falha ao ler o disco da unidade " + path), {}};
}

// Empty when the device cannot be opened as a disc.
std::string deviceStamp(const std::string& path) {
    OpenedDisc disc = openBlockDevice(path);
    if (!disc.reader) return {};
    // The primary volume descriptor's volume identifier: 32 characters, padded with spaces.
    unsigned char descriptor[kSectorSize] = {};
    std::string volume;
    // Without a readable ISO 9660 descriptor the volume name stays empty, and the stamp rests on
    // the size alone.
    if (disc.reader->readSectors(16, 1, descriptor) && std::memcmp(descriptor + 1, "CD001", 5) == 0) {
        volume.assign(reinterpret_cast<const char*>(descriptor) + 40, 32);
        // For a name of spaces only, the search gives npos, which plus one wraps to 0 and erases
        // it all.
        volume.erase(volume.find_last_not_of(' ') + 1);
        // Bytes outside printable ASCII become question marks, so a line break in the name cannot
        // split the stamp.
        for (char& c : volume)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    }
    return std::to_string(disc.reader->size()) + " volume:" + volume;
}

}  // namespace launcher
