#include "launcher/file_io.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace launcher {

bool pathExists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

FileStamp fileStamp(const std::filesystem::path& path, bool follow_links) {
    struct stat st {};
    if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return {};
    auto nanoseconds = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.mode = static_cast<std::uint32_t>(st.st_mode);
    stamp.size = static_cast<std::uint64_t>(st.st_size);
#if defined(__APPLE__)
    stamp.modified_ns = nanoseconds(st.st_mtimespec);
    stamp.changed_ns = nanoseconds(st.st_ctimespec);
#else
    stamp.modified_ns = nanoseconds(st.st_mtim);
    stamp.changed_ns = nanoseconds(st.st_ctim);
#endif
    return stamp;
}

std::optional<std::string> readFileBytes(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    std::string bytes;
    char buffer[16384];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    return bytes;
}

FileTail readFileTail(const std::filesystem::path& path, size_t max_bytes) {
    FileTail tail;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return tail;
    if (::fseeko(file, 0, SEEK_END) == 0) {
        const off_t size = ::ftello(file);
        if (size > 0 && static_cast<std::uintmax_t>(size) > max_bytes) {
            tail.cut = true;
            ::fseeko(file, size - static_cast<off_t>(max_bytes), SEEK_SET);
        } else {
            std::rewind(file);
        }
    }
    char buffer[16384];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) tail.bytes.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return {};
    // The file may have grown while it was read.
    if (tail.bytes.size() > max_bytes) {
        tail.bytes.erase(0, tail.bytes.size() - max_bytes);
        tail.cut = true;
    }
    return tail;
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

bool writeFileAtomically(const std::filesystem::path& link_or_file, std::string_view content) {
    // A player may keep the file elsewhere behind a link: replace what it points to, not the link.
    std::error_code ec;
    std::filesystem::path target = link_or_file;
    if (std::filesystem::is_symlink(link_or_file, ec)) {
        std::filesystem::path resolved = std::filesystem::canonical(link_or_file, ec);
        if (!ec) target = resolved;
    }
    std::string temp = target.string() + ".tmp-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;

    // Keep the permissions a player gave the old file; a new one gets rw-r--r--.
    struct stat old_stat {};
    mode_t mode = ::stat(target.c_str(), &old_stat) == 0 ? (old_stat.st_mode & 07777) : 0644;
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, content.data(), content.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace launcher
