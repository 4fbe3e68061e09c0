#include "launcher/launcher_log.h"

#include "launcher/file_io.h"
#include "launcher/platform/platform.h"
#include "launcher/project.h"
#include "launcher/utf8_path.h"

#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace launcher {

namespace {

constexpr const char* kGameEnded = "jogo terminou";
constexpr size_t kTimeLength = 23;  // "2026-12-18 04:20:11 UTC"

std::string utcTime() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return buffer;
}

// The last line of text that tells the game's ending, from the end backwards.
GameEnding findEnding(const std::string& text) {
    const std::string marker = std::string(" ") + kGameEnded + ": ";
    for (size_t at = text.rfind(marker); at != std::string::npos; at = at == 0 ? std::string::npos : text.rfind(marker, at - 1)) {
        const size_t line_start = text.rfind('\n', at);
        const size_t start = line_start == std::string::npos ? 0 : line_start + 1;
        if (at - start != kTimeLength) continue;  // the words inside another line, a status say
        const size_t from = at + marker.size();
        const size_t end = text.find('\n', from);
        return {text.substr(from, end == std::string::npos ? std::string::npos : end - from), text.substr(start, kTimeLength)};
    }
    return {};
}

}  // namespace

bool appendLauncherLog(const std::string& root, const std::string& text) {
    if (root.empty() || !holdsProjectMarker(fromUtf8(root))) return false;
    const fs::path path = fromUtf8(root) / kLauncherLogFile;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::string line = utcTime() + " " + text + "\n";
    for (size_t i = 0; i + 1 < line.size(); ++i)
        if (line[i] == '\n' || line[i] == '\r') line[i] = ' ';
    FileDescriptor log(openForAppending(path));
    if (!log.valid()) return false;
    if (fileStamp(log.get()).size + line.size() > kLauncherLogLimit) {
        log.close();
        // rename moves the name only: a link put at launcher.log.1 is replaced, never followed.
        fs::rename(path, fs::path(path).concat(".1"), ec);
        log = FileDescriptor(openForAppending(path));
        if (!log.valid()) return false;
        // A launcher.log.1 that cannot be replaced (a folder): the log starts
        // over rather than stop for good.
        if (ec && !replaceContent(log.get(), "")) return false;
    }
    return writeAll(log.get(), line.data(), line.size()) && log.close();
}

void logGameEnding(const std::string& root, const std::string& how) {
    appendLauncherLog(root, std::string(kGameEnded) + ": " + how);
}

GameEnding lastGameEnding(const std::string& root) {
    const fs::path path = fromUtf8(root) / kLauncherLogFile;
    // Both files are bounded, so each is read whole.
    GameEnding ending = findEnding(readFileTail(path, kLauncherLogLimit).bytes);
    if (ending.how.empty()) ending = findEnding(readFileTail(fs::path(path).concat(".1"), kLauncherLogLimit).bytes);
    return ending;
}

}  // namespace launcher
