// The platform interface on Windows: the copy and whole files, what the
// extraction's copy and file_io.cpp's atomic writes are built on.
#include "launcher/platform/platform.h"
#include "launcher/platform/wide_text.h"
#include "launcher/platform/windows_private.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace fs = std::filesystem;

namespace launcher {

using namespace win;

std::int64_t kernelCopy(int, std::uint64_t, int, size_t) {
    // No copy between open handles: the caller's read and write loop does it.
    errno = ENOSYS;
    return -1;
}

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

bool replaceContent(int fd, const std::string& text) {
    HANDLE handle = handleOf(fd);
    LARGE_INTEGER start{};
    DWORD written = 0;
    OVERLAPPED at{};
    return SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) && SetEndOfFile(handle) &&
           WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, &at) && written == text.size();
}

}  // namespace launcher
