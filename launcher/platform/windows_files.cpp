// The platform interface on Windows: files. Descriptors are the C run-time's,
// each wrapping a Win32 handle, so the rest of the model keeps its ints;
// paths arrive as std::filesystem::path and reach the system as wide strings.
#include "launcher/platform/platform.h"
#include "launcher/platform/wide_text.h"
#include "launcher/platform/windows_private.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <winioctl.h>

namespace fs = std::filesystem;

namespace launcher {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

namespace win {

namespace {

// The Win32 error of the last call, as the errno value the model reads.
int errnoFor(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: return ENOSYS;
    case ERROR_TOO_MANY_LINKS: return EMLINK;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_IO_DEVICE: return EIO;
    default: return EINVAL;
    }
}

}  // namespace

void keepError() { errno = errnoFor(GetLastError()); }

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

int descriptorFor(HANDLE handle, int flags) {
    if (handle == INVALID_HANDLE_VALUE) {
        keepError();
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) CloseHandle(handle);
    return fd;
}

DWORD attributesOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(handle, &info) ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

HANDLE openNoLink(const fs::path& path, DWORD access, DWORD disposition, DWORD flags) {
    HANDLE handle = CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                                flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return handle;
    const DWORD attributes = attributesOf(handle);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        CloseHandle(handle);
        SetLastError(ERROR_CANT_RESOLVE_FILENAME);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

fs::path pathOf(HANDLE handle) {
    std::wstring where(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, where.data(), static_cast<DWORD>(where.size()), 0);
    if (length >= where.size()) {
        where.resize(length + 1);
        length = GetFinalPathNameByHandleW(handle, where.data(), static_cast<DWORD>(where.size()), 0);
    }
    if (length == 0 || length >= where.size()) {
        keepError();
        return {};
    }
    where.resize(length);
    return where;
}

}  // namespace win

using namespace win;

// [Files]

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) _close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) _close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool FileDescriptor::close() {
    int fd = fd_;
    fd_ = -1;
    return _close(fd) == 0;
}

int lastSystemError() { return errno; }
void setSystemError(int error) { errno = error; }

namespace {

// Windows counts time in 100 ns ticks since 1601; stamps count nanoseconds
// since 1970, as on Linux, so both systems write the same numbers.
std::int64_t nanoseconds(LARGE_INTEGER ticks) { return (ticks.QuadPart - 116444736000000000LL) * 100; }

// The POSIX file type bits, so that a stamp tells a file from a folder or a link as on Linux.
constexpr std::uint32_t kTypeRegular = 0100000;
constexpr std::uint32_t kTypeDirectory = 0040000;
constexpr std::uint32_t kTypeLink = 0120000;

FileStamp stampOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO times{};
    if (!GetFileInformationByHandle(handle, &info) ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times))
        return {};
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = info.dwVolumeSerialNumber;
    stamp.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    const DWORD attributes = info.dwFileAttributes;
    stamp.mode = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? kTypeLink
                 : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0  ? kTypeDirectory | 0755
                                                                 : kTypeRegular | 0644;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) stamp.mode &= ~0222u;
    stamp.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp.modified_ns = nanoseconds(times.LastWriteTime);
    stamp.changed_ns = nanoseconds(times.ChangeTime);
    return stamp;
}

}  // namespace

FileStamp fileStamp(const fs::path& path, bool follow_links) {
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    const FileStamp stamp = stampOf(handle);
    CloseHandle(handle);
    return stamp;
}

FileStamp fileStamp(int fd) { return stampOf(handleOf(fd)); }

int openForReading(const fs::path& path) {
    // Backup semantics let a folder open too, so that it can be told apart.
    return descriptorFor(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr),
                         _O_RDONLY);
}

// Windows opens no FIFO that could wait for a writer.
int openForReadingNoWait(const fs::path& path) { return openForReading(path); }

FileKind fileKind(int fd) {
    HANDLE handle = handleOf(fd);
    if (GetFileType(handle) != FILE_TYPE_DISK) return FileKind::other;
    const DWORD attributes = attributesOf(handle);
    // A drive (\\.\D:) has no file information but answers the disc geometry.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        GET_LENGTH_INFORMATION length{};
        DWORD returned = 0;
        return DeviceIoControl(handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &returned,
                               nullptr)
                   ? FileKind::block_device
                   : FileKind::other;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::directory;
    return FileKind::regular;
}

std::uint64_t fileSize(int fd) {
    HANDLE handle = handleOf(fd);
    LARGE_INTEGER size{};
    if (GetFileSizeEx(handle, &size)) return static_cast<std::uint64_t>(size.QuadPart);
    GET_LENGTH_INFORMATION length{};
    DWORD returned = 0;
    if (DeviceIoControl(handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &returned, nullptr))
        return static_cast<std::uint64_t>(length.Length.QuadPart);
    return 0;
}

size_t readSomeAt(int fd, void* buffer, size_t length, std::uint64_t offset) {
    // The offset travels with the call, so threads reading one handle never race on a file pointer.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(length, 1u << 30));
    if (!ReadFile(handleOf(fd), buffer, chunk, &read, &at)) {
        if (GetLastError() != ERROR_HANDLE_EOF) keepError();
        return 0;
    }
    return read;
}

bool readAt(int fd, void* buffer, size_t length, std::uint64_t offset) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        const size_t n = readSomeAt(fd, out, length, offset);
        if (n == 0) return false;
        out += n;
        offset += n;
        length -= n;
    }
    return true;
}

bool makeFolder(const fs::path& path) {
    if (CreateDirectoryW(path.c_str(), nullptr)) return true;
    keepError();
    return false;
}

int createFile(const fs::path& path) {
    // A link in the file's place is refused, not followed, and left as it is.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        errno = ELOOP;
        return -1;
    }
    return descriptorFor(openNoLink(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL),
                         _O_RDWR);
}

int openFolder(const fs::path& path) {
    return descriptorFor(openNoLink(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS), _O_RDONLY);
}

int openForAppending(const fs::path& path) {
    HANDLE handle = openNoLink(path, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (handle != INVALID_HANDLE_VALUE &&
        ((attributesOf(handle) & FILE_ATTRIBUTE_DIRECTORY) != 0 || GetFileType(handle) != FILE_TYPE_DISK)) {
        CloseHandle(handle);
        errno = EINVAL;
        return -1;
    }
    return descriptorFor(handle, _O_WRONLY | _O_APPEND);
}

int createFileIn(int folder, const std::string& name) {
    // Windows has no open-relative-to-a-folder call: the folder's handle
    // names the folder it really is, moved or not, and the file goes there.
    const fs::path where = pathOf(handleOf(folder));
    if (where.empty()) return -1;
    return createFile(where / fs::path(widen(name)));
}

bool hardLink(const fs::path& existing, const fs::path& name) {
    if (CreateHardLinkW(name.c_str(), existing.c_str(), nullptr)) return true;
    keepError();
    return false;
}

// FAT and exFAT have no links (ERROR_INVALID_FUNCTION), nor has a link across
// drives; NTFS stops at 1023 names for one file.
bool linksUnsupported(int error) {
    return error == ENOSYS || error == EOPNOTSUPP || error == EMLINK || error == EXDEV || error == EPERM;
}

std::uint64_t freeBytes(const fs::path& folder) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return UINT64_MAX;
    return available.QuadPart;
}

bool exchangeFolders(const fs::path&, const fs::path&, int& error) {
    // Windows cannot swap two names in one step; the caller moves them one after the other.
    error = ENOSYS;
    return false;
}

bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

}  // namespace launcher
