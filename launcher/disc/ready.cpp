#include "launcher/app.h"
#include "launcher/file_io.h"
#include "launcher/runner_contract.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace launcher {

std::string stampText(std::uint64_t size, std::int64_t modified_ns) {
    return std::to_string(size) + " " + std::to_string(modified_ns);
}

// The same numbers the extraction stamps from the image it opened.
std::string isoStamp(const std::string& path) {
    const FileStamp stamp = fileStamp(path);
    return stampText(stamp.size, stamp.modified_ns);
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
    return isoStamp(iso) == stamp;
}

}  // namespace launcher
