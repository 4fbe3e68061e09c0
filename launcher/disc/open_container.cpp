// Which container a chosen file is: told by its first bytes (a CHD's magic,
// a CD's sync pattern), a cue sheet by its name.
#include "launcher/disc/containers.h"
#include "launcher/platform/platform.h"
#include "launcher/utf8_path.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

namespace launcher {

namespace {

bool hasExtension(const std::string& path, const char* extension) {
    std::string found = toUtf8(fromUtf8(path).extension());
    std::transform(found.begin(), found.end(), found.begin(), [](unsigned char c) { return std::tolower(c); });
    return found == extension;
}

}  // namespace

std::optional<ImageFormat> containerFormat(const std::string& path) {
    // Only a regular file is looked into: opening a FIFO would wait for its writer.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fromUtf8(path), ec)) return std::nullopt;
    if (hasExtension(path, ".cue")) return ImageFormat::bin_cue;
    unsigned char head[16] = {};
    const FileDescriptor file(openForReadingNoWait(fromUtf8(path)));
    if (!file.valid() || !readAt(file.get(), head, sizeof head, 0)) return std::nullopt;
    if (std::memcmp(head, "MComprHD", 8) == 0) return ImageFormat::chd;
    static constexpr unsigned char kSync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    if (std::memcmp(head, kSync, sizeof kSync) == 0) return ImageFormat::raw_bin;
    // A .bin of 2048-byte sectors is an ISO under another name, judged by its
    // content as one (a cut copy ends inside a sector); any other .bin of an odd
    // size is told that its sectors are neither size.
    if (hasExtension(path, ".bin") && fileSize(file.get()) % kSectorSize != 0) {
        char identifier[5] = {};
        if (readAt(file.get(), identifier, sizeof identifier, 0x8001) && std::memcmp(identifier, "CD001", 5) == 0)
            return std::nullopt;
        return ImageFormat::raw_bin;
    }
    return std::nullopt;
}

std::optional<OpenedDisc> openContainer(const std::string& path) {
    const std::optional<ImageFormat> format = containerFormat(path);
    if (!format) return std::nullopt;
    switch (*format) {
    case ImageFormat::chd: return openChd(path);
    case ImageFormat::bin_cue: return openCue(path);
    case ImageFormat::raw_bin: return openRawBin(path);
    case ImageFormat::iso:
    case ImageFormat::device: break;
    }
    return std::nullopt;
}

}  // namespace launcher
