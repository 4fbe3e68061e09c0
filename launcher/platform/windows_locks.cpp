// The platform interface on Windows: the game lock and the extraction's
// folder lock, and the processes that hold them.
#include "launcher/platform/platform.h"
#include "launcher/platform/windows_private.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace fs = std::filesystem;

namespace launcher {

namespace {

// The byte locked for a lock file: far past any content, because Windows
// locks are mandatory and the game's pid at the start must stay readable.
constexpr DWORD kLockOffsetHigh = 0x7fffffff;

}  // namespace

namespace win {

// Windows drops a process's byte-range locks when it ends, so the lock cannot
// pass to the game as on Linux. What the game holds instead is an open handle
// that does not share deletion: while one is open, opening the file for
// deletion fails, and that is how another launcher sees the lock held.
constexpr DWORD kHolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE lockHolderFor(HANDLE lock) {
    const fs::path path = pathOf(lock);
    if (path.empty()) return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_READ, kHolderShare, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

bool heldByAGame(HANDLE lock) {
    const fs::path path = pathOf(lock);
    if (path.empty()) return false;
    HANDLE probe = CreateFileW(path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace win

using namespace win;

int openLockFile(const fs::path& path, bool create) {
    const DWORD access = create ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    HANDLE handle = openNoLink(path, access, create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (handle != INVALID_HANDLE_VALUE && (attributesOf(handle) & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
    return descriptorFor(handle, create ? _O_RDWR : _O_RDONLY);
}

int openFolderLock(const fs::path& path) {
    // A folder cannot carry a byte-range lock on Windows: a hidden file beside
    // it does, gone when the last launcher holding it closes it or ends.
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(path, ec))) {
        errno = ENOTDIR;
        return -1;
    }
    fs::path lock = path;
    lock += L".lock";
    return descriptorFor(CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr),
                         _O_RDWR);
}

bool tryLock(int fd, bool exclusive) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    HANDLE handle = handleOf(fd);
    if (!LockFileEx(handle, flags, 0, 1, 0, &at)) {
        keepError();
        return false;
    }
    if (!heldByAGame(handle)) return true;
    UnlockFileEx(handle, 0, 1, 0, &at);
    errno = EAGAIN;
    return false;
}

std::string lockFileProblem(const fs::path& path, int error) {
    std::error_code ec;
    const fs::file_status what = fs::symlink_status(path, ec);
    if (ec || !fs::exists(what)) return systemReason(error);
    if (fs::is_symlink(what)) return "\u00e9 um link";
    if (fs::is_directory(what)) return "\u00e9 uma pasta";
    if (!fs::is_regular_file(what)) return "n\u00e3o \u00e9 um arquivo comum";
    return systemReason(error);
}

bool lockHeld(const fs::path& path) {
    const FileDescriptor fd(openLockFile(path, false));
    return fd.valid() && heldByAGame(handleOf(fd.get())) && gameStillRuns(handleOf(fd.get()));
}

}  // namespace launcher
