#include "launcher/file_io.h"

#include "launcher/platform/platform.h"
#include "launcher/utf8_path.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace fs = std::filesystem;

namespace launcher {

namespace {

constexpr const char* kTempSuffix = ".tmp-XXXXXX";

// Opens a regular file for reading; a FIFO never holds the launcher waiting
// for a writer, and anything but a regular file is refused.
FileDescriptor openRegular(const fs::path& path, std::string* why) {
    FileDescriptor fd(openForReadingNoWait(path));
    if (!fd.valid()) {
        if (why != nullptr) *why = systemReason(lastSystemError());
        return fd;
    }
    if (fileKind(fd.get()) != FileKind::regular) {
        if (why != nullptr) *why = "n\u00e3o \u00e9 um arquivo comum";
        return FileDescriptor();
    }
    return fd;
}

// Reads from offset until end of file or until more than limit bytes have
// come; false on a read error.
bool readUpTo(int fd, std::uint64_t offset, std::string& out, size_t limit) {
    char buffer[16384];
    while (out.size() <= limit) {
        setSystemError(0);
        const size_t n = readSomeAt(fd, buffer, sizeof buffer, offset);
        if (n == 0) return lastSystemError() == 0;
        out.append(buffer, n);
        offset += n;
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
    // The Xs become letters and digits.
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
        const std::int64_t n = writeSome(fd, in, length);
        if (n <= 0) return false;
        in += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

std::optional<std::string> readFileBytes(const fs::path& path, size_t max_bytes, std::string* why) {
    FileDescriptor fd = openRegular(path, why);
    if (!fd.valid()) return std::nullopt;
    std::string bytes;
    if (!readUpTo(fd.get(), 0, bytes, max_bytes)) {
        if (why != nullptr) *why = systemReason(lastSystemError());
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
    return openRegular(path, nullptr).valid();
}

FileTail readFileTail(const fs::path& path, size_t max_bytes) {
    FileTail tail;
    FileDescriptor fd = openRegular(path, nullptr);
    if (!fd.valid()) return tail;
    const std::uint64_t size = fileSize(fd.get());
    tail.cut = size > max_bytes;
    // The file may grow while it is read: stop a little past the tail's size.
    if (!readUpTo(fd.get(), tail.cut ? size - max_bytes : 0, tail.bytes, max_bytes)) return {};
    if (tail.bytes.size() > max_bytes) {
        tail.bytes.erase(0, tail.bytes.size() - max_bytes);
        tail.cut = true;
    }
    return tail;
}

bool writeFileAtomically(const fs::path& link_or_file, std::string_view content) {
    // A player may keep the file elsewhere behind a link: replace what it points to, not the link.
    const fs::path target = writeTarget(link_or_file);
    fs::path temp;
    FileDescriptor fd;
    for (int attempt = 0; attempt < 3 && !fd.valid(); ++attempt) {
        fd = FileDescriptor(createTemporaryBeside(target, kTempSuffix, temp));
        if (!fd.valid()) return false;
        // A starting launcher removes unlocked temporaries; one that it took
        // between our creation and our lock is gone: start again.
        if (!tryLock(fd.get(), true) || !stillNamed(fd.get())) fd.close();
    }
    if (!fd.valid()) return false;

    // Keep the permissions a player gave the old file; a new one gets rw-r--r--.
    bool ok = copyPermissions(target, fd.get()) && writeAll(fd.get(), content.data(), content.size()) &&
              syncFile(fd.get());
    // Replaced while still locked, so a finished file is never taken for a dead one.
    ok = ok && replaceFile(temp, target);
    if (!ok) removeFile(temp);
    return ok;
}

void removeStaleTemporaries(const fs::path& link_or_file) {
    const fs::path target = writeTarget(link_or_file);
    const std::string base = toUtf8(target.filename());
    std::error_code ec;
    for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path path = it->path();
        if (!isTemporaryOf(toUtf8(path.filename()), base)) continue;
        FileDescriptor fd(openLockFile(path, false));
        // A write in progress holds its lock; a killed one released it with its process.
        if (fd.valid() && tryLock(fd.get(), true)) removeFile(path);
    }
}

}  // namespace launcher
