#include "launcher/disc/disc.h"
#include "launcher/file_io.h"
#include "launcher/runner_contract.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace launcher {

std::string stampText(std::uint64_t size, std::int64_t modified_ns) {
    return std::to_string(size) + " " + std::to_string(modified_ns);
}

std::string treeStamp(const fs::path& disc_dir) {
    const std::optional<std::string> text = readFileBytes(disc_dir / contract::kStampFile, kStampSizeLimit);
    return text ? text->substr(0, text->find('\n')) : std::string();
}

// The same numbers the extraction stamps from the image it opened.
std::string isoStamp(const std::string& path) {
    const FileStamp stamp = fileStamp(path);
    return stampText(stamp.size, stamp.modified_ns);
}

}  // namespace launcher
