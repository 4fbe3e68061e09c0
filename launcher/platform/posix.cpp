#include "launcher/platform/platform.h"

#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

namespace launcher {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileDescriptor::close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
}

bool readAt(int fd, void* buffer, size_t length, std::uint64_t offset) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        ssize_t n = ::pread(fd, out, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace launcher
