// The platform interface on Windows. Descriptors are the C run-time's, each
// wrapping a Win32 handle, so the rest of the model keeps its ints; paths
// arrive as std::filesystem::path and reach the system as wide strings.
#include "launcher/platform/platform.h"
#include "launcher/platform/tree_path.h"
#include "launcher/platform/wide_text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <functional>
#include <fcntl.h>
#include <io.h>
#include <map>
#include <mutex>
#include <windows.h>
#include <winioctl.h>
#include <tlhelp32.h>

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

namespace {

// Everything is shared with other programs, as POSIX files are: a player's
// editor, an antivirus or the game may hold the same file open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The byte locked for a lock file: far past any content, because Windows
// locks are mandatory and the game's pid at the start must stay readable.
constexpr DWORD kLockOffsetHigh = 0x7fffffff;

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

void keepError() { errno = errnoFor(GetLastError()); }

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Hands a handle to the C run-time; the descriptor owns it from then on.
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

// A handle on the link itself, never on what it points to; links (symbolic
// links, junctions, any reparse point) are refused.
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

// The path of what an open handle names now, empty on failure.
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

}  // namespace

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

std::string systemReason(int error) {
    switch (error) {
    case EACCES:
    case EPERM: return "permiss\u00e3o negada (ou o arquivo est\u00e1 aberto em outro programa)";
    case EROFS: return "o disco \u00e9 somente leitura";
    case ENOSPC: return "n\u00e3o h\u00e1 espa\u00e7o livre no disco";
    case EFBIG: return "arquivo grande demais para este disco";
    case ENAMETOOLONG: return "nome longo demais";
    case ENOENT: return "a pasta n\u00e3o existe";
    case ENOTDIR: return "parte do caminho n\u00e3o \u00e9 uma pasta";
    case EEXIST:
    case EISDIR: return "j\u00e1 existe algo com esse nome";
    case ENOTEMPTY: return "a pasta n\u00e3o est\u00e1 vazia";
    case EIO: return "erro de leitura ou grava\u00e7\u00e3o no disco";
    case ELOOP: return "o caminho passa por um atalho (link)";
    default: return std::strerror(error);
    }
}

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

std::int64_t kernelCopy(int, std::uint64_t, int, size_t) {
    // No copy between open handles: the caller's read and write loop does it.
    errno = ENOSYS;
    return -1;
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

// [Whole files]

std::int64_t writeSome(int fd, const void* buffer, size_t length) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(length, 1u << 30));
    if (!WriteFile(handleOf(fd), buffer, chunk, &written, nullptr)) {
        keepError();
        return -1;
    }
    return written;
}

std::int64_t readSome(int fd, void* buffer, size_t length) {
    DWORD read = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(length, 1u << 30));
    if (!ReadFile(handleOf(fd), buffer, chunk, &read, nullptr)) {
        if (GetLastError() == ERROR_HANDLE_EOF || GetLastError() == ERROR_BROKEN_PIPE) return 0;
        keepError();
        return -1;
    }
    return read;
}

int createTemporaryBeside(const fs::path& target, const char* suffix, fs::path& created) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string pattern = suffix;
    const size_t xs = pattern.size() - pattern.find_last_not_of('X') - 1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = pattern;
        LARGE_INTEGER noise{};
        QueryPerformanceCounter(&noise);
        std::uint64_t bits = static_cast<std::uint64_t>(noise.QuadPart) * 6364136223846793005ull +
                             GetCurrentProcessId() * 1442695040888963407ull + static_cast<std::uint64_t>(attempt);
        for (size_t i = name.size() - xs; i < name.size(); ++i, bits /= 62) name[i] = kLetters[bits % 62];
        fs::path candidate = target;
        candidate += fs::path(widen(name));
        HANDLE handle = CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) continue;
        const int fd = descriptorFor(handle, _O_RDWR);
        if (fd >= 0) created = candidate;
        return fd;
    }
    errno = EEXIST;
    return -1;
}

bool stillNamed(int fd) {
    FILE_STANDARD_INFO info{};
    return GetFileInformationByHandleEx(handleOf(fd), FileStandardInfo, &info, sizeof info) && !info.DeletePending &&
           info.NumberOfLinks > 0;
}

bool copyPermissions(const fs::path& from, int fd) {
    // Windows keeps a file's permissions in its folder's inherited ACL; only
    // "read-only" is the file's own, and a file the launcher rewrites cannot keep it.
    (void)from;
    (void)fd;
    return true;
}

bool setOrdinaryPermissions(int) { return true; }

bool syncFile(int fd) {
    if (FlushFileBuffers(handleOf(fd))) return true;
    keepError();
    return false;
}

namespace {

// The rename of Windows 10 (1809 and later) with POSIX meaning: the name
// moves to the new file even while another program has the old one open
// (sharing deletion), and that program keeps reading the old bytes.
bool posixRename(const fs::path& from, const fs::path& to) {
    constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
    constexpr DWORD kReplaceIfExists = 0x1;
    constexpr DWORD kPosixSemantics = 0x2;
    std::error_code ec;
    const std::wstring target = fs::absolute(to, ec).wstring();
    if (ec) return false;
    HANDLE handle = CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    const DWORD flags = kReplaceIfExists | kPosixSemantics;  // the Flags member shares ReplaceIfExists' place
    std::memcpy(buffer.data(), &flags, sizeof flags);
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, target.data(), target.size() * sizeof(wchar_t));
    const bool renamed =
        SetFileInformationByHandle(handle, kFileRenameInfoEx, buffer.data(), static_cast<DWORD>(buffer.size()));
    CloseHandle(handle);
    return renamed;
}

}  // namespace

bool replaceFile(const fs::path& from, const fs::path& to) {
    if (posixRename(from, to)) return true;
    // Another program reading the file (the game reading its key map, an
    // antivirus) may hold it for a moment: look again for up to two seconds.
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == 100) {
            keepError();
            return false;
        }
        Sleep(20);
    }
}

bool removeFile(const fs::path& path) {
    if (DeleteFileW(path.c_str())) return true;
    keepError();
    return false;
}

// [Locks]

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
    return fd.valid() && heldByAGame(handleOf(fd.get()));
}

// [Processes]

namespace {

// The exit code of a game ended by the launcher: it reads as a plain end.
constexpr UINT kEndedByLauncher = 0x4000;

// One argument as the C run-time of the child will split it again.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

bool sameName(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return towupper(x) == towupper(y); });
}

// The launcher's environment with the pairs set in order, replacing
// same-named entries (names are case-blind on Windows), as a block of
// NUL-ended "NAME=value" strings ended by one more NUL.
std::wstring environmentBlock(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<std::wstring> entries;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) entries.emplace_back(entry);
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : pairs) {
        const std::wstring wide_name = widen(name);
        auto same = std::find_if(entries.begin(), entries.end(), [&](const std::wstring& entry) {
            // Entries such as "=C:=C:\\" name a drive's folder: their '=' comes first.
            const size_t equals = entry.find(L'=', 1);
            return equals != std::wstring::npos && sameName(std::wstring_view(entry).substr(0, equals), wide_name);
        });
        std::wstring entry = wide_name + L"=" + widen(value);
        if (same != entries.end())
            *same = std::move(entry);
        else
            entries.push_back(std::move(entry));
    }
    std::wstring block;
    for (const std::wstring& entry : entries) block += entry + L'\0';
    block += L'\0';
    return block;
}

HANDLE inheritableLog(const std::string& log) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(fs::path(widen(log)).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts a program with exactly these handles inherited, its standard output
// and error into std_out; suspended when asked, for the caller to resume.
bool createProcess(std::wstring command_line, const wchar_t* folder, const std::wstring* environment,
                   std::vector<HANDLE> inherited, HANDLE std_out, bool suspended, PROCESS_INFORMATION& process) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return false;
    const bool listed =
        inherited.empty() || UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                       inherited.data(), inherited.size() * sizeof(HANDLE), nullptr,
                                                       nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    if (std_out != nullptr) {
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = nullptr;
        startup.StartupInfo.hStdOutput = std_out;
        startup.StartupInfo.hStdError = std_out;
    }
    if (!inherited.empty()) startup.lpAttributeList = attributes;
    const DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP |
                        CREATE_NO_WINDOW | (suspended ? CREATE_SUSPENDED : 0);
    const bool started =
        listed && CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, !inherited.empty(), flags,
                                 environment != nullptr ? const_cast<wchar_t*>(environment->data()) : nullptr, folder,
                                 &startup.StartupInfo, &process);
    DeleteProcThreadAttributeList(attributes);
    return started;
}

// The game's job: everything the game starts joins it, so ENCERRAR ends
// them all. The game inherits a handle to it, so the job lives as long as the
// game, whether or not this launcher stays open; once the game and the
// launcher have both let go of it, whatever still runs in it ends.
// The job is named after the lock file, so that a later launcher finds the
// processes that hold the game's lock: Windows cannot list a file's holders.
std::wstring gameJobName(HANDLE lock) {
    std::wstring path = pathOf(lock).wstring();
    if (path.empty()) return {};
    for (wchar_t& c : path) c = static_cast<wchar_t>(std::towlower(c));
    wchar_t hex[17] = {};
    std::swprintf(hex, 17, L"%016llx", static_cast<unsigned long long>(std::hash<std::wstring>{}(path)));
    return L"Local\\VelmoraQuenthGame-" + std::wstring(hex);
}

HANDLE gameJob(const std::wstring& name) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE job = CreateJobObjectW(&inherit, name.empty() ? nullptr : name.c_str());
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

struct Child {
    HANDLE process = nullptr;
    HANDLE job = nullptr;
};

// This launcher's children, by pid: their handles, for the exit code and the end.
std::mutex children_mutex;
std::map<std::int64_t, Child> children;

}  // namespace

std::int64_t startChild(const ChildStart& start) {
    if (start.arguments.empty()) return 0;
    std::wstring command_line;
    for (const std::string& argument : start.arguments)
        command_line += (command_line.empty() ? L"" : L" ") + quoted(widen(argument));
    const std::wstring environment = environmentBlock(start.environment);
    const std::wstring folder = fs::path(widen(start.working_dir)).wstring();

    HANDLE log = inheritableLog(start.log);
    std::vector<HANDLE> inherited;
    if (log != INVALID_HANDLE_VALUE) inherited.push_back(log);
    // The game holds the lock for its whole life (see lockHolderFor).
    if (start.lock_file >= 0 && heldByAGame(handleOf(start.lock_file))) {
        if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
        return -1;  // another game holds it
    }
    HANDLE holder = start.lock_file >= 0 ? lockHolderFor(handleOf(start.lock_file)) : INVALID_HANDLE_VALUE;
    if (holder != INVALID_HANDLE_VALUE) inherited.push_back(holder);

    // Without its job ENCERRAR could not reach what the game starts: no game then.
    HANDLE job = gameJob(start.lock_file >= 0 ? gameJobName(handleOf(start.lock_file)) : std::wstring());
    if (job != nullptr) inherited.push_back(job);
    PROCESS_INFORMATION process{};
    const bool started = job != nullptr && createProcess(command_line, folder.c_str(), &environment, inherited,
                                                         log != INVALID_HANDLE_VALUE ? log : nullptr, true, process);
    if (!started) keepError();
    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
    if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
    if (started && !AssignProcessToJobObject(job, process.hProcess)) {
        keepError();
        TerminateProcess(process.hProcess, kEndedByLauncher);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        CloseHandle(job);
        return 0;
    }
    if (!started) {
        if (job != nullptr) CloseHandle(job);
        return 0;
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    const std::int64_t pid = process.dwProcessId;
    std::lock_guard<std::mutex> guard(children_mutex);
    children[pid] = Child{process.hProcess, job};
    return pid;
}

ChildState pollChild(std::int64_t pid, std::string* ending) {
    std::lock_guard<std::mutex> guard(children_mutex);
    auto it = children.find(pid);
    if (it == children.end()) return ChildState::not_ours;
    if (WaitForSingleObject(it->second.process, 0) == WAIT_TIMEOUT) return ChildState::running;
    DWORD code = 0;
    const bool known = GetExitCodeProcess(it->second.process, &code);
    if (ending != nullptr) *ending = known ? describeEnding(static_cast<int>(code)) : "desconhecido";
    CloseHandle(it->second.process);
    CloseHandle(it->second.job);
    children.erase(it);
    // Ended by the launcher, or a code that could not be read: a plain end.
    return known && code != 0 && code != kEndedByLauncher ? ChildState::failed : ChildState::ended;
}

namespace {

// The game's job when this launcher started it, else null.
HANDLE ownJob(std::int64_t pid) {
    std::lock_guard<std::mutex> guard(children_mutex);
    auto it = children.find(pid);
    return it != children.end() ? it->second.job : nullptr;
}

std::vector<DWORD> processesIn(HANDLE job) {
    struct {
        JOBOBJECT_BASIC_PROCESS_ID_LIST list;
        ULONG_PTR more[255];
    } ids{};
    ids.list.NumberOfAssignedProcesses = 256;
    if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr)) return {};
    std::vector<DWORD> out;
    for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList && i < 256; ++i)
        out.push_back(static_cast<DWORD>(ids.list.ProcessIdList[i]));
    return out;
}

std::uint64_t startTime(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) return 0;
    FILETIME created{}, exited{}, kernel{}, user{};
    const bool known = GetProcessTimes(process, &created, &exited, &kernel, &user);
    CloseHandle(process);
    return known ? (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime : 0;
}

// A game that an earlier launcher started: its process and every process
// below it, by parent, each started after its parent (pids are reused).
std::vector<DWORD> processTree(std::int64_t root) {
    std::vector<std::pair<DWORD, DWORD>> all;  // pid, parent
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (bool more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
            all.emplace_back(entry.th32ProcessID, entry.th32ParentProcessID);
        CloseHandle(snapshot);
    }
    std::vector<DWORD> tree;
    const auto root_pid = static_cast<DWORD>(root);
    if (std::any_of(all.begin(), all.end(), [&](const auto& p) { return p.first == root_pid; })) tree.push_back(root_pid);
    for (size_t i = 0; i < tree.size(); ++i) {
        const std::uint64_t parent_start = startTime(tree[i]);
        for (const auto& [pid, parent] : all)
            if (parent == tree[i] && pid != tree[i] && startTime(pid) >= parent_start &&
                std::find(tree.begin(), tree.end(), pid) == tree.end())
                tree.push_back(pid);
    }
    return tree;
}

BOOL CALLBACK closeWindowOf(HWND window, LPARAM processes) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    const auto* ids = reinterpret_cast<const std::vector<DWORD>*>(processes);
    if (std::find(ids->begin(), ids->end(), owner) != ids->end() && IsWindowVisible(window))
        PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

bool processAlive(DWORD pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return alive;
}

}  // namespace

bool groupAlive(std::int64_t group) {
    if (group <= 0) return false;
    if (HANDLE job = ownJob(group)) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
        return QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                         nullptr) &&
               accounting.ActiveProcesses > 0;
    }
    const std::vector<DWORD> tree = processTree(group);
    return std::any_of(tree.begin(), tree.end(), processAlive);
}

void endGroup(std::int64_t group, bool force) {
    HANDLE job = ownJob(group);
    std::vector<DWORD> processes = job != nullptr ? processesIn(job) : processTree(group);
    if (!force) {
        // Windows has no polite signal: the game's windows are asked to close, as the player would.
        EnumWindows(closeWindowOf, reinterpret_cast<LPARAM>(&processes));
        return;
    }
    if (job != nullptr) {
        TerminateJobObject(job, kEndedByLauncher);
        return;
    }
    for (DWORD pid : processes) {
        HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
        if (process == nullptr) continue;
        TerminateProcess(process, kEndedByLauncher);
        CloseHandle(process);
    }
}

bool replaceContent(int fd, const std::string& text) {
    HANDLE handle = handleOf(fd);
    LARGE_INTEGER start{};
    DWORD written = 0;
    OVERLAPPED at{};
    return SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) && SetEndOfFile(handle) &&
           WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, &at) && written == text.size();
}

CommandEnd runShellCommand(const std::string& command, const fs::path& folder) {
    // The system's shell, as a player types the command in a console: /s keeps
    // the line as it is between the outer quotes.
    wchar_t shell_path[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"ComSpec", shell_path, MAX_PATH);
    const std::wstring shell = length > 0 && length < MAX_PATH ? shell_path : L"cmd.exe";
    const std::wstring line = quoted(shell) + L" /d /s /c \"" + widen(command) + L"\"";
    CommandEnd end;
    PROCESS_INFORMATION process{};
    if (!createProcess(line, folder.c_str(), nullptr, {}, nullptr, false, process)) return end;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    end.ran = true;
    end.exit_code = static_cast<int>(code);  // Windows has no signals: every end is a code
    return end;
}

// An exit code is all Windows tells of an end (a crash is a code such as 0xC0000005).
std::string describeEnding(int wait_status) { return "c\u00f3digo " + std::to_string(static_cast<DWORD>(wait_status)); }

int runDetached(const std::string& path, const std::vector<std::string>& arguments, int wait_ms) {
    std::wstring command_line;
    for (const std::string& argument : arguments)
        command_line += (command_line.empty() ? L"" : L" ") + quoted(widen(argument));
    (void)path;  // the first argument names the program, as on POSIX
    PROCESS_INFORMATION process{};
    if (!createProcess(command_line, nullptr, nullptr, {}, nullptr, false, process)) return 127;
    CloseHandle(process.hThread);
    int result = -1;
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(wait_ms)) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result = static_cast<int>(code);
    }
    CloseHandle(process.hProcess);
    return result;
}

bool executableFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::path(widen(path)), ec);
}

namespace {

// The job of the game that holds this lock, with these rights; null when none.
HANDLE lockHoldersJob(const fs::path& path, DWORD access) {
    const FileDescriptor lock(openLockFile(path, false));
    if (!lock.valid() || !heldByAGame(handleOf(lock.get()))) return nullptr;
    const std::wstring name = gameJobName(handleOf(lock.get()));
    return name.empty() ? nullptr : OpenJobObjectW(access, FALSE, name.c_str());
}

}  // namespace

std::vector<std::int64_t> lockHolders(const fs::path& path) {
    // What holds the game's lock on Windows: the game's job, the game and everything it started.
    std::vector<std::int64_t> holders;
    HANDLE job = lockHoldersJob(path, JOB_OBJECT_QUERY);
    if (job == nullptr) return holders;
    const DWORD self = GetCurrentProcessId();
    for (DWORD member : processesIn(job))
        if (member != self) holders.push_back(member);
    CloseHandle(job);
    std::sort(holders.begin(), holders.end());
    return holders;
}

void endLockHolders(const fs::path& path, bool force) {
    HANDLE job = lockHoldersJob(path, JOB_OBJECT_QUERY | JOB_OBJECT_TERMINATE);
    if (job == nullptr) return;
    if (force) {
        TerminateJobObject(job, kEndedByLauncher);
    } else {
        // Windows has no polite signal: the game's windows are asked to close, as the player would.
        std::vector<DWORD> processes = processesIn(job);
        EnumWindows(closeWindowOf, reinterpret_cast<LPARAM>(&processes));
    }
    CloseHandle(job);
}

std::vector<std::string> userNames() {
    std::vector<std::string> names;
    auto add = [&names](std::string name) {
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    };
    wchar_t value[256] = {};
    const DWORD length = GetEnvironmentVariableW(L"USERNAME", value, 256);
    if (length > 0 && length < 256) add(narrow(value));
    DWORD size = 256;
    if (GetUserNameW(value, &size)) add(narrow(value));
    return names;
}

std::string hostName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? narrow(name) : std::string();
}

namespace {

// GetVersionEx answers with the version the program's manifest names; ntdll tells the truth.
std::string windowsVersion() {
    using RtlGetVersionCall = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return {};
    auto get_version =
        reinterpret_cast<RtlGetVersionCall>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (get_version == nullptr || get_version(&info) != 0) return {};
    return "Windows " + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) +
           " (build " + std::to_string(info.dwBuildNumber) + ")";
}

// Wine answers support questions differently from Windows: the report says so.
std::string wineVersion() {
    using WineGetVersion = const char*(CDECL*)();
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return {};
    auto get_version =
        reinterpret_cast<WineGetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
    return get_version != nullptr ? std::string("Wine ") + get_version() : std::string();
}

std::string architecture() {
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64: return "x86_64";
    case PROCESSOR_ARCHITECTURE_ARM64: return "arm64";
    case PROCESSOR_ARCHITECTURE_INTEL: return "x86";
    default: return "";
    }
}

}  // namespace

std::string kernelDescription() {
    std::string text = windowsVersion();
    const std::string wine = wineVersion();
    if (!wine.empty()) text = text.empty() ? wine : text + " \u00b7 " + wine;
    const std::string machine = architecture();
    return text.empty() || machine.empty() ? text : text + " " + machine;
}

// Windows keeps the processor's name in the registry, where Linux has /proc/cpuinfo.
std::string machineName() {
    wchar_t name[256] = {};
    DWORD size = sizeof name - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                     L"ProcessorNameString", RRF_RT_REG_SZ, nullptr, name, &size) != ERROR_SUCCESS)
        return architecture();
    std::string text = narrow(name);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text.empty() ? architecture() : text;
}

// [Tree paths] Windows opens nothing relative to a folder's handle: each step
// names the folder its handle really is now, and opens the next component
// with the link itself refused (symbolic links, junctions, any reparse point).

namespace {

bool splitTreeComponents(std::string_view path, std::vector<std::string>& parts) {
    if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
    while (true) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        // A drive, a stream or a backslash would leave the tree on Windows.
        if (part.empty() || part == "." || part == ".." || part.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos)
            return false;
        parts.emplace_back(part);
        if (slash == std::string_view::npos) return true;
        path.remove_prefix(slash + 1);
    }
}

TreeProblem treeProblemOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return TreeProblem::missing;
    case ERROR_CANT_RESOLVE_FILENAME: return TreeProblem::link;
    case ERROR_DIRECTORY: return TreeProblem::not_folder;
    default: return TreeProblem::failed;
    }
}

fs::path inFolder(int folder, const std::string& name) {
    const fs::path where = pathOf(handleOf(folder));
    return where.empty() ? fs::path() : where / fs::path(widen(name));
}

int stepIntoFolder(int parent, const std::string& name, bool create, TreeProblem& why) {
    const fs::path path = inFolder(parent, name);
    if (path.empty()) {
        why = TreeProblem::failed;
        return -1;
    }
    if (create && !CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        why = treeProblemOf(GetLastError());
        return -1;
    }
    HANDLE handle = openNoLink(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) {
        why = treeProblemOf(GetLastError());
        return -1;
    }
    if ((attributesOf(handle) & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(handle);
        why = TreeProblem::not_folder;
        return -1;
    }
    return descriptorFor(handle, _O_RDONLY);
}

std::atomic<unsigned> tree_temporary_counter{0};

std::string treeTemporaryName(const std::string& prefix) {
    return prefix + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(tree_temporary_counter++);
}

}  // namespace

int openTreeFolder(const fs::path& disc) {
    return descriptorFor(CreateFileW(disc.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr),
                         _O_RDONLY);
}

int openTreeParent(int disc, std::string_view relative, bool create, std::string& leaf, TreeProblem& why) {
    std::vector<std::string> parts;
    if (!splitTreeComponents(relative, parts)) {
        why = TreeProblem::bad_name;
        return -1;
    }
    int folder = _dup(disc);
    for (size_t i = 0; folder >= 0 && i + 1 < parts.size(); ++i) {
        const int next = stepIntoFolder(folder, parts[i], create, why);
        _close(folder);
        folder = next;
    }
    if (folder < 0 && why == TreeProblem::none) why = TreeProblem::failed;
    if (folder >= 0) leaf = parts.back();
    return folder;
}

int openTreeFile(int disc, std::string_view relative, TreeProblem& why) {
    std::string leaf;
    const int parent = openTreeParent(disc, relative, false, leaf, why);
    if (parent < 0) return -1;
    const fs::path path = inFolder(parent, leaf);
    _close(parent);
    HANDLE handle = path.empty() ? INVALID_HANDLE_VALUE : openNoLink(path, GENERIC_READ, OPEN_EXISTING, 0);
    if (handle == INVALID_HANDLE_VALUE) {
        why = path.empty() ? TreeProblem::failed : treeProblemOf(GetLastError());
        return -1;
    }
    if ((attributesOf(handle) & FILE_ATTRIBUTE_DIRECTORY) != 0 || GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        why = TreeProblem::not_regular;
        return -1;
    }
    return descriptorFor(handle, _O_RDONLY);
}

TreeProblem treeEntryKind(int parent, const std::string& leaf) {
    const fs::path path = inFolder(parent, leaf);
    if (path.empty()) return TreeProblem::failed;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TreeProblem::missing
                                                                              : TreeProblem::failed;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return TreeProblem::link;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? TreeProblem::not_regular : TreeProblem::none;
}

int createTreeTemporary(int folder, const std::string& prefix, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = treeTemporaryName(prefix);
        const fs::path path = inFolder(folder, name);
        if (path.empty()) return -1;
        HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return descriptorFor(handle, _O_RDWR);
    }
    return -1;
}

std::string createTreeTemporaryFolder(int folder, const std::string& prefix) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = treeTemporaryName(prefix);
        const fs::path path = inFolder(folder, name);
        if (path.empty()) break;
        if (CreateDirectoryW(path.c_str(), nullptr)) return name;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return {};
}

bool renameInTree(int from_folder, const std::string& from, int to_folder, const std::string& to) {
    const fs::path source = inFolder(from_folder, from);
    const fs::path target = inFolder(to_folder, to);
    return !source.empty() && !target.empty() && replaceFile(source, target);
}

void removeInTree(int folder, const std::string& name) {
    const fs::path path = inFolder(folder, name);
    if (!path.empty()) DeleteFileW(path.c_str());
}

}  // namespace launcher
