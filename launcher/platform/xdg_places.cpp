// The browser's places on Linux: the desktop, documents and downloads folders
// that XDG's user-dirs file names (read as a file, no program run). Linux has
// no drive letters: its drives are the folders under the desktop's mount
// folders (launcher/image_browser.h).
#include "launcher/file_io.h"
#include "launcher/places.h"
#include "launcher/utf8_path.h"

#include <cstdlib>

namespace launcher {

KnownFolders knownFolders() {
    const std::string home = homeFolder();
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path folder;
    if (config != nullptr && config[0] == '/')
        folder = fromUtf8(config);
    else if (!home.empty())
        folder = fromUtf8(home) / ".config";
    else
        return {};
    const std::optional<std::string> text = readFileBytes(folder / "user-dirs.dirs", 64 * 1024);
    return text ? parseUserDirs(*text, home) : KnownFolders{};
}

std::vector<Drive> driveLetters() { return {}; }

}  // namespace launcher
