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
    // Never waiting: a FIFO put in the lock file's place must not hold the interface.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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

int signalFor(Ending how) { return how == Ending::ask ? SIGTERM : SIGKILL; }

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

std::int64_t lockedRunner(const fs::path& path) {
    // The game writes its pid into the file as it takes the lock; the file alone
    // is no proof (a stale or crafted one), so the process must hold the lock too.
    const std::string text = readSmallFile(toUtf8(path));
    size_t digits = 0;
    while (digits < text.size() && digits < 12 && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0) return 0;
    const std::string pid = text.substr(0, digits);
    return processHoldsLock(std::atoll(pid.c_str()), path) ? std::atoll(pid.c_str()) : 0;
}

bool processHoldsLock(std::int64_t pid, const fs::path& path) {
    struct stat identity {};
    return pid > 1 && pid != ::getpid() && lockIdentity(path, identity) && holdsLock(std::to_string(pid), identity);
}

void endLockHolder(const fs::path& path, std::int64_t pid, Ending how) {
    struct stat identity {};
    if (pid <= 1 || !lockIdentity(path, identity)) return;
    // Pinned by a pidfd, so that a pid reused between the look and the signal is
    // never hit; its group is read while it is known to be alive.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (pidfd < 0) return;
    if (holdsLock(std::to_string(pid), identity)) {
        const pid_t group = ::getpgid(static_cast<pid_t>(pid));
        if (how == Ending::group && group > 1 && group != ::getpgrp())
            ::kill(-group, SIGKILL);
        else
            ::syscall(SYS_pidfd_send_signal, pidfd, signalFor(how), nullptr, 0);
    }
    ::close(pidfd);
}

std::string processName(std::int64_t pid) {
    std::string name = readSmallFile("/proc/" + std::to_string(pid) + "/comm");
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name.empty() ? "?" : name;
}

}  // namespace launcher
