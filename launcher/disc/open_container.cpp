// Which container a chosen file is: told by its first bytes (a CHD's magic,
// a CD's sync pattern), a cue sheet by its name, a drive by being a device.
#include "launcher/disc/containers.h"
#include "launcher/raw_io.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace launcher {

namespace {

bool hasExtension(const std::string& path, const char* extension) {
    std::string found = std::filesystem::path(path).extension().string();
    std::transform(found.begin(), found.end(), found.begin(), [](unsigned char c) { return std::tolower(c); });
    return found == extension;
}

}  // namespace

std::optional<ImageFormat> containerFormat(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    if (S_ISBLK(info.st_mode)) return ImageFormat::device;
    if (!S_ISREG(info.st_mode)) return std::nullopt;
    if (hasExtension(path, ".cue")) return ImageFormat::bin_cue;
    unsigned char head[16] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const bool read = readAt(fd, head, sizeof head, 0);
    ::close(fd);
    if (!read) return std::nullopt;
    if (std::memcmp(head, "MComprHD", 8) == 0) return ImageFormat::chd;
    static constexpr unsigned char kSync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    if (std::memcmp(head, kSync, sizeof kSync) == 0) return ImageFormat::raw_bin;
    // A .bin of whole 2048-byte sectors is an ISO under another name; any other
    // .bin is told that its sectors are neither size.
    if (hasExtension(path, ".bin") && info.st_size % 2048 != 0) return ImageFormat::raw_bin;
    return std::nullopt;
}

std::optional<OpenedDisc> openContainer(const std::string& path) {
    const std::optional<ImageFormat> format = containerFormat(path);
    if (!format) return std::nullopt;
    switch (*format) {
    case ImageFormat::chd: return openChd(path);
    case ImageFormat::bin_cue: return openCue(path);
    case ImageFormat::raw_bin: return openRawBin(path);
    case ImageFormat::device: return openBlockDevice(path);
    case ImageFormat::iso: break;
    }
    return std::nullopt;
}

}  // namespace launcher
