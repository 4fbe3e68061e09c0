#include "launcher/app.h"
#include "launcher/file_io.h"
#include "launcher/runner_contract.h"

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace launcher {

std::string isoStamp(const std::string& path) {
    std::error_code ec;
    std::uintmax_t size = fs::file_size(path, ec);
    if (ec) size = 0;
    auto written = fs::last_write_time(path, ec);
    std::int64_t nanoseconds = 0;
    if (!ec) {
        auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
        nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    }
    return std::to_string(static_cast<std::uint64_t>(size)) + " " + std::to_string(nanoseconds);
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
