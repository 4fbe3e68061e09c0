#include "launcher/disc/disc.h"
#include "launcher/disc/reader.h"
#include "launcher/file_io.h"
#include "launcher/runner_contract.h"
#include "launcher/utf8_path.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace launcher {

std::string stampText(std::uint64_t size, std::int64_t modified_ns) {
    return std::to_string(size) + " " + std::to_string(modified_ns);
}

std::string treeStamp(const fs::path& disc_dir) {
    const std::optional<std::string> text = readFileBytes(disc_dir / contract::kStampFile, kStampSizeLimit);
    return text ? text->substr(0, text->find('\n')) : std::string();
}

namespace {

// The size and time of a file's stamp; false for a drive's stamp or anything else.
bool splitStamp(const std::string& stamp, std::string& size, std::int64_t& ticks) {
    const size_t space = stamp.find(' ');
    if (space == std::string::npos || space == 0) return false;
    const std::string time = stamp.substr(space + 1);
    std::int64_t ns = 0;
    const auto [end, error] = std::from_chars(time.data(), time.data() + time.size(), ns);
    if (error != std::errc() || end != time.data() + time.size()) return false;
    size = stamp.substr(0, space);
    // Rounded down, also before 1970, as Windows keeps a time from Linux's.
    ticks = ns / 100 - (ns % 100 < 0 ? 1 : 0);
    return true;
}

// The disc in a drive, since the device has no useful time: its size and its
// volume identifier. Empty when the drive holds no disc.
std::string driveStamp(const std::string& path) {
    const OpenedDisc disc = openDisc(path);
    if (!disc.reader || disc.reader->size() == 0) return {};
    // The primary volume descriptor's volume identifier: 32 characters, padded with spaces.
    unsigned char descriptor[kSectorSize] = {};
    std::string volume;
    if (disc.reader->readSectors(16, 1, descriptor) && std::memcmp(descriptor + 1, "CD001", 5) == 0) {
        volume.assign(reinterpret_cast<const char*>(descriptor) + 40, 32);
        volume.erase(volume.find_last_not_of(' ') + 1);
        for (char& c : volume)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    }
    return std::to_string(disc.reader->size()) + " volume:" + volume;
}

}  // namespace

// The same numbers the extraction stamps from the image it opened; the disc
// in a drive by its own identity.
std::string isoStamp(const std::string& path) {
    const FileStamp stamp = fileStamp(fromUtf8(path));
    if (stamp.exists && std::filesystem::is_block_file(fromUtf8(path))) return driveStamp(path);
    return stampText(stamp.size, stamp.modified_ns);
}

bool sameImageStamp(const std::string& a, const std::string& b) {
    std::string size_a, size_b;
    std::int64_t ticks_a = 0, ticks_b = 0;
    if (splitStamp(a, size_a, ticks_a) && splitStamp(b, size_b, ticks_b)) return size_a == size_b && ticks_a == ticks_b;
    return a == b;
}

bool treeReady(const fs::path& disc_dir, const std::string& image) {
    const std::string stamp = treeStamp(disc_dir);
    if (stamp.empty()) return false;

    std::error_code ec;
    if (!fs::exists(fs::symlink_status(disc_dir / contract::kLayoutFile, ec))) return false;
    // The image is needed only once: a tree stays usable after the image has gone.
    if (image.empty() || !pathExists(fromUtf8(image))) return true;
    const std::string now = isoStamp(image);
    return now.empty() || sameImageStamp(now, stamp);  // an empty drive is a disc that has gone
}

}  // namespace launcher
