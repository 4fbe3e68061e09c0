#include "launcher/launcher_log.h"

#include "launcher/app.h"
#include "launcher/file_io.h"
#include "launcher/project.h"

#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The log file, opened to append; -1 when it is a link or no regular file.
int openLog(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::uint64_t openSize(int fd) {
    struct stat st{};
    return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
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
    if (root.empty() || !holdsProjectMarker(root)) return false;
    const fs::path path = fs::path(root) / kLauncherLogFile;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::string line = utcTime() + " " + text + "\n";
    for (size_t i = 0; i + 1 < line.size(); ++i)
        if (line[i] == '\n' || line[i] == '\r') line[i] = ' ';
    int fd = openLog(path);
    if (fd < 0) return false;
    if (openSize(fd) + line.size() > kLauncherLogLimit) {
        ::close(fd);
        // rename moves the name only: a link put at launcher.log.1 is replaced, never followed.
        fs::rename(path, fs::path(path.string() + ".1"), ec);
        if (ec) return false;
        fd = openLog(path);
        if (fd < 0) return false;
    }
    const bool written = writeAll(fd, line.data(), line.size());
    ::close(fd);
    return written;
}

std::string describeGameEnding(int wait_status) {
    if (WIFEXITED(wait_status)) return "c\u00f3digo " + std::to_string(WEXITSTATUS(wait_status));
    if (WIFSIGNALED(wait_status)) {
        std::string text = "sinal " + std::to_string(WTERMSIG(wait_status));
        if (const char* name = sigabbrev_np(WTERMSIG(wait_status))) text += std::string(" (SIG") + name + ")";
        return text;
    }
    return "desconhecido";
}

void logGameEnding(const std::string& root, const std::string& how) {
    appendLauncherLog(root, std::string(kGameEnded) + ": " + how);
}

GameEnding lastGameEnding(const std::string& root) {
    const fs::path path = fs::path(root) / kLauncherLogFile;
    // Both files are bounded, so each is read whole.
    GameEnding ending = findEnding(readFileTail(path, kLauncherLogLimit).bytes);
    if (ending.how.empty()) ending = findEnding(readFileTail(path.string() + ".1", kLauncherLogLimit).bytes);
    return ending;
}

void logNewMessages(LoggedMessages& logged, const App& app) {
    if (app.status != logged.status) {
        logged.status = app.status;
        if (!app.status.empty()) appendLauncherLog(app.root, "estado: " + app.status);
    }
    // extracting is read first: the worker stores its error before it clears extracting.
    if (app.extracting) return;
    const std::string error = app.extractError();
    if (error != logged.extract_error) {
        logged.extract_error = error;
        if (!error.empty()) appendLauncherLog(app.root, "extra\u00e7\u00e3o: " + error);
    }
}

}  // namespace launcher
