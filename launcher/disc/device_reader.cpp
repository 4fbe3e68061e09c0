// The disc in a drive (or any readable block device), read as it lies: its
// 2048-byte sectors one after another from byte 0.
#include "launcher/disc/containers.h"
#include "launcher/disc/sector_file.h"
#include "launcher/disc_staging.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace launcher {

OpenedDisc openBlockDevice(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOMEDIUM) return {nullptr, "N\u00e3o h\u00e1 disco na unidade " + path};
        return {nullptr, "N\u00e3o foi poss\u00edvel abrir a unidade " + path + ": " + systemReason(errno)};
    }
    struct stat info {};
    std::uint64_t bytes = 0;
    if (::fstat(fd, &info) != 0 || !S_ISBLK(info.st_mode) || ::ioctl(fd, BLKGETSIZE64, &bytes) != 0 ||
        bytes < kSectorSize) {
        ::close(fd);
        return {nullptr, "N\u00e3o h\u00e1 disco na unidade " + path};
    }
    SectorLayout layout{0, kSectorSize, 0, bytes / kSectorSize};
    return {std::make_unique<SectorFileReader>(fd, ImageFormat::device, layout, "Falha ao ler o disco da unidade " + path), {}};
}

}  // namespace launcher
