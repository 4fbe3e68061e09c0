/*
 * Opens the game's lock file, tests whether its lock is taken, and finds and signals the processes
 * that hold it. Holders are found through /proc: the file's device and inode are compared with
 * those behind each process's open descriptors, and fdinfo then tells whether the lock is held
 * there. Signalling repeats that test once a pidfd pins the process, since the list may be stale
 * by then.
 */
#include "launcher/game_lock.h"

#include "launcher/disc_staging.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace launcher {

namespace {

// Opens the lock file itself, never through a link, never waiting on a FIFO.
int openLock(const fs::path& lock, int flags, struct stat& info) {
    const int fd = ::open(lock.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        // Set after close, which may change errno itself.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// /proc also holds names such as self and meminfo. The empty name is refused apart, as all_of is
// true on nothing.
bool isNumber(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string readSmallFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buffer[4096];
    // Reads until nothing comes, as /proc files report a size of 0. The cap is tested before each
    // append, so 65535 bytes can still grow by 4096 to 69631.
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
    for (fs::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat target {};
        // stat follows the descriptor's link to the open file. Inode numbers repeat across
        // filesystems, so the device must match too; a descriptor closed meanwhile is skipped.
        if (::stat(it->path().c_str(), &target) != 0 || target.st_dev != lock.st_dev || target.st_ino != lock.st_ino)
            continue;
        const std::string info = readSmallFile("/proc/" + pid + "/fdinfo/" + it->path().filename().string());
        for (size_t at = info.find("lock:"); at != std::string::npos; at = info.find("lock:", at + 1)) {
            const std::string line = info.substr(at, info.find('\n', at) - at);
            // Matches a line such as "lock: 1: FLOCK ADVISORY WRITE"; READ would mean a shared
            // lock, POSIX one taken through fcntl.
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
bool signalHolder(pid_t pid, const struct stat& lock, int signal) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) return false;
    bool sent = false;
    if (holdsLock(std::to_string(pid), lock)) {
        const pid_t group = ::getpgid(pid);
        sent = ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
        // A failed getpgid gives -1, which negated would signal pid 1, and a group of 1 would
        // become kill(-1), which means every process within reach.
        if (sent && group > 1 && group != ::getpgrp()) ::kill(-group, signal);
    }
    ::close(pidfd);
    return sent;
}

}  // namespace

int openGameLock(const fs::path& lock, std::string& problem) {
    struct stat info {};
    const int fd = openLock(lock, O_RDWR | O_CREAT, info);
    if (fd >= 0) return fd;
    // Kept now because lstat can overwrite errno.
    const int error = errno;
    struct stat what {};
    if (::lstat(lock.c_str(), &what) != 0)
        problem = systemReason(error);
    else if (S_ISLNK(what.st_mode))
        problem = "\u00e9 um link";
    else if (S_ISDIR(what.st_mode))
        problem = "\u00e9 uma pasta";
    else if (S_ISFIFO(what.st_mode))
        problem = "\u00e9 um FIFO";
    else if (!S_ISREG(what.st_mode))
        problem = "n\u00e3o \u00e9 um arquivo comum";
    else
        problem = systemReason(error);
    return -1;
}

// Only an exclusive lock held elsewhere refuses the shared request with EWOULDBLOCK; closing the
// descriptor drops a lock that was granted.
bool gameLockHeld(const fs::path& lock) {
    struct stat info {};
    const int fd = openLock(lock, O_RDONLY, info);
    if (fd < 0) return false;
    // A shared probe: two launchers looking at once do not see each other.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

std::vector<pid_t> gameLockHolders(const fs::path& lock) {
    std::vector<pid_t> holders;
    struct stat identity {};
    if (!lockIdentity(lock, identity)) return holders;
    const std::string self = std::to_string(::getpid());
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (isNumber(name) && name != self && holdsLock(name, identity))
            holders.push_back(static_cast<pid_t>(std::atol(name.c_str())));
    }
    std::sort(holders.begin(), holders.end());
    return holders;
}

size_t signalGameLockHolders(const fs::path& lock, int signal) {
    struct stat identity {};
    if (!lockIdentity(lock, identity)) return 0;
    size_t signalled = 0;
    // The identity predates the scan: if the path is replaced in between, holders of the new file
    // fail signalHolder's test and get no signal.
    for (pid_t pid : gameLockHolders(lock))
        if (signalHolder(pid, identity, signal)) ++signalled;
    return signalled;
}

}  // namespace launcher
