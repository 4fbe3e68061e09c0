#include "launcher/file_io.h"

#include "launcher/platform/platform.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace launcher {

namespace {

constexpr const char* kTempSuffix = ".tmp-XXXXXX";

// Opens a regular file for reading. O_NONBLOCK keeps a FIFO from holding the
// launcher until a writer appears; a regular file ignores the flag.
int openRegular(const fs::path& path, struct stat& info, std::string* why) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (why != nullptr) *why = systemReason(errno);
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (why != nullptr) *why = "n\u00e3o \u00e9 um arquivo comum";
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until end of file or until more than limit bytes have come; false on a read error.
bool readUpTo(int fd, std::string& out, size_t limit) {
    char buffer[16384];
    while (out.size() <= limit) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

// Where a write to this path really lands: the file a link points to.
fs::path writeTarget(const fs::path& link_or_file) {
    std::error_code ec;
    if (fs::is_symlink(link_or_file, ec)) {
        fs::path resolved = fs::canonical(link_or_file, ec);
        if (!ec) return resolved;
    }
    return link_or_file;
}

bool isTemporaryOf(const std::string& name, const std::string& base) {
    const size_t random = std::strlen(kTempSuffix) - 6;
    if (name.size() != base.size() + std::strlen(kTempSuffix) || name.compare(0, base.size(), base) != 0) return false;
    if (name.compare(base.size(), random, kTempSuffix, random) != 0) return false;
    // mkstemp fills the Xs with letters and digits.
    for (size_t i = base.size() + random; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

}  // namespace

bool pathExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool writeAll(int fd, const void* buffer, size_t length) {
    const auto* in = static_cast<const unsigned char*>(buffer);
    while (length > 0) {
        ssize_t n = ::write(fd, in, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        in += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

std::optional<std::string> readFileBytes(const fs::path& path, size_t max_bytes, std::string* why) {
    struct stat info {};
    FileDescriptor fd(openRegular(path, info, why));
    if (fd.get() < 0) return std::nullopt;
    std::string bytes;
    if (!readUpTo(fd.get(), bytes, max_bytes)) {
        if (why != nullptr) *why = systemReason(errno);
        return std::nullopt;
    }
    if (bytes.size() > max_bytes) {
        if (why != nullptr) *why = "maior que " + std::to_string(max_bytes / 1024) + " KiB";
        return std::nullopt;
    }
    return bytes;
}

bool replaceableFile(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return true;
    struct stat info {};
    FileDescriptor fd(openRegular(path, info, nullptr));
    return fd.get() >= 0;
}

FileTail readFileTail(const fs::path& path, size_t max_bytes) {
    FileTail tail;
    struct stat info {};
    FileDescriptor fd(openRegular(path, info, nullptr));
    if (fd.get() < 0) return tail;
    if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
        tail.cut = true;
        ::lseek(fd.get(), info.st_size - static_cast<off_t>(max_bytes), SEEK_SET);
    }
    // The file may grow while it is read: stop a little past the tail's size.
    if (!readUpTo(fd.get(), tail.bytes, max_bytes)) return {};
    if (tail.bytes.size() > max_bytes) {
        tail.bytes.erase(0, tail.bytes.size() - max_bytes);
        tail.cut = true;
    }
    return tail;
}

bool writeFileAtomically(const fs::path& link_or_file, std::string_view content) {
    // A player may keep the file elsewhere behind a link: replace what it points to, not the link.
    const fs::path target = writeTarget(link_or_file);
    std::string temp;
    int raw = -1;
    for (int attempt = 0; attempt < 3 && raw < 0; ++attempt) {
        temp = target.string() + kTempSuffix;
        raw = ::mkostemp(temp.data(), O_CLOEXEC);
        if (raw < 0) return false;
        // A starting launcher removes unlocked temporaries; one that it took
        // between our creation and our lock is gone: start again.
        struct stat info {};
        if (::flock(raw, LOCK_EX) != 0 || ::fstat(raw, &info) != 0 || info.st_nlink == 0) {
            ::close(raw);
            raw = -1;
        }
    }
    if (raw < 0) return false;
    FileDescriptor fd(raw);

    // Keep the permissions a player gave the old file; a new one gets rw-r--r--.
    struct stat old_stat {};
    mode_t mode = ::stat(target.c_str(), &old_stat) == 0 ? (old_stat.st_mode & 07777) : 0644;
    bool ok = ::fchmod(fd.get(), mode) == 0 && writeAll(fd.get(), content.data(), content.size()) && ::fsync(fd.get()) == 0;
    // Renamed while still locked, so a finished file is never taken for a dead one.
    ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

void removeStaleTemporaries(const fs::path& link_or_file) {
    const fs::path target = writeTarget(link_or_file);
    const std::string base = target.filename().string();
    std::error_code ec;
    for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path path = it->path();
        if (!isTemporaryOf(path.filename().string(), base)) continue;
        FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        // A write in progress holds its lock; a killed one released it with its process.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    }
}

}  // namespace launcher
