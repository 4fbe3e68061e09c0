// Who holds a lock, as the system reports it (Linux: /proc), and ending them.
// Only processes shown to hold the lock are signalled, pinned by a pidfd.
#include "launcher/platform/platform.h"
#include "launcher/utf8_path.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace launcher {

namespace {

bool isNumber(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string readSmallFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 65536;)
        text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return text;
}

// Whether one of the process's open files is the lock file and holds its
// exclusive lock: the kernel lists a file's locks in its fdinfo.
bool holdsLock(const std::string& pid, const struct stat& lock) {
    const std::string fds = "/proc/" + pid + "/fd";
    std::error_code ec;
    for (fs::directory_iterator it(fromUtf8(fds), ec), end; !ec && it != end; it.increment(ec)) {
        struct stat target {};
        if (::stat(it->path().c_str(), &target) != 0 || target.st_dev != lock.st_dev || target.st_ino != lock.st_ino)
            continue;
        const std::string info = readSmallFile(fromUtf8("/proc/" + pid + "/fdinfo/" + toUtf8(it->path().filename())));
        for (size_t at = info.find("lock:"); at != std::string::npos; at = info.find("lock:", at + 1)) {
            const std::string line = info.substr(at, info.find('\n', at) - at);
            if (line.find("FLOCK") != std::string::npos && line.find("WRITE") != std::string::npos) return true;
        }
    }
    return false;
}

bool lockIdentity(const fs::path& lock, struct stat& info) {
    return ::lstat(lock.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Signals one holder, pinned by a pidfd so that a pid reused between the look
// and the signal is never hit; then its process group, read while it was
// known to be alive.
void signalHolder(pid_t pid, const struct stat& lock, int signal) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) return;
    if (holdsLock(std::to_string(pid), lock)) {
        const pid_t group = ::getpgid(pid);
        const bool sent = ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
        if (sent && group > 1 && group != ::getpgrp()) ::kill(-group, signal);
    }
    ::close(pidfd);
}

}  // namespace

std::vector<std::int64_t> lockHolders(const fs::path& path) {
    std::vector<std::int64_t> holders;
    struct stat identity {};
    if (!lockIdentity(path, identity)) return holders;
    const std::string self = std::to_string(::getpid());
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = toUtf8(it->path().filename());
        if (isNumber(name) && name != self && holdsLock(name, identity)) holders.push_back(std::atoll(name.c_str()));
    }
    std::sort(holders.begin(), holders.end());
    return holders;
}

void endLockHolders(const fs::path& path, bool force) {
    struct stat identity {};
    if (!lockIdentity(path, identity)) return;
    for (std::int64_t pid : lockHolders(path)) signalHolder(static_cast<pid_t>(pid), identity, force ? SIGKILL : SIGTERM);
}

}  // namespace launcher
