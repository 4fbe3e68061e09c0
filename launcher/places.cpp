/*
 * Reads the desktop, documents and download folders out of user-dirs.dirs text, and words the
 * label of a drive. Both work only on what the caller passes in and look at no disk. A refused
 * folder value becomes an empty path.
 */
#include "launcher/places.h"

namespace launcher {

namespace {

// One value of user-dirs.dirs: a quoted path, "$HOME/..." or absolute.
std::string userDir(std::string_view value, const std::string& home) {
    // The size is tested first: a lone quote is both front and back, and size() - 2 would wrap
    // around.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
    value = value.substr(1, value.size() - 2);
    std::string path;
    if (value.rfind("$HOME", 0) == 0) {
        if (home.empty()) return {};
        value.remove_prefix(5);
        // What follows $HOME must be nothing or a slash, so "$HOMEX/a" is refused.
        if (!value.empty() && value.front() != '/') return {};
        path = home;
    } else if (value.empty() || value.front() != '/') {
        return {};
    }
    for (size_t i = 0; i < value.size(); ++i) {
        // Skips the backslash and keeps the character after it; one at the very end is kept
        // itself.
        if (value[i] == '\\' && i + 1 < value.size()) ++i;  // the file escapes quotes and backslashes
        path += value[i];
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // A folder set to the home itself counts as none: "$HOME/" loses its slash and equals home.
    return path == home ? std::string() : path;
}

}  // namespace

KnownFolders parseUserDirs(std::string_view text, const std::string& home) {
    KnownFolders known;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        const size_t equals = line.find('=');
        // The equals sign must exist before the substr calls below use its position.
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, equals);
        const std::string path = userDir(line.substr(equals + 1), home);
        if (name == "XDG_DESKTOP_DIR") known.desktop = path;
        if (name == "XDG_DOCUMENTS_DIR") known.documents = path;
        if (name == "XDG_DOWNLOAD_DIR") known.downloads = path;
    }
    return known;
}

std::string driveLabel(const Drive& drive) {
    const std::string letter = " (" + drive.root.substr(0, 2) + ")";
    const char* kind = drive.kind == DriveKind::optical     ? "Unidade de DVD"
                       : drive.kind == DriveKind::removable ? "Pendrive"
                       : drive.kind == DriveKind::network   ? "Unidade de rede"
                                                            : "Disco local";
    // With volume GAME on D:, an optical drive reads "Unidade de DVD (D:) GAME", a removable one
    // "GAME (D:)".
    if (drive.kind == DriveKind::optical) return kind + letter + (drive.volume.empty() ? "" : " " + drive.volume);
    return (drive.volume.empty() ? std::string(kind) : drive.volume) + letter;
}

}  // namespace launcher
