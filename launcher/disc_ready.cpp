#include "launcher/app.h"
#include "launcher/disc/containers.h"
#include "launcher/file_io.h"
#include "launcher/runner_contract.h"

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace launcher {

std::string stampText(std::uint64_t size, std::int64_t modified_ns) {
    return std::to_string(size) + " " + std::to_string(modified_ns);
}

// The same numbers the extraction stamps from the image it opened; a disc
// drive's disc by its own identity.
std::string isoStamp(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return stampText(0, 0);
    if (S_ISBLK(info.st_mode)) return deviceStamp(path);
    return stampText(static_cast<std::uint64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec);
}

std::string App::discDir() const { return (fs::path(root) / contract::kDiscDir).string(); }

bool App::discReady() const {
    const fs::path disc = discDir();
    const std::optional<std::string> stamp_file = readFileBytes(disc / contract::kStampFile, kStampSizeLimit);
    if (!stamp_file) return false;
    const std::string stamp = stamp_file->substr(0, stamp_file->find('\n'));
    if (stamp.empty()) return false;

    std::error_code ec;
    if (!fs::exists(fs::symlink_status(disc / contract::kLayoutFile, ec))) return false;
    // The image is needed only once: a tree stays usable after the image has gone.
    const std::string& iso = settings.iso;
    if (iso.empty() || !pathExists(iso)) return true;
    const std::string now = isoStamp(iso);
    return now.empty() || now == stamp;  // an empty drive is a disc that has gone
}

}  // namespace launcher
