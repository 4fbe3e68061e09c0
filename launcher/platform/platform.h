// Raw file descriptors for the extraction: exact reads at an offset and a
// close that reports deferred write errors (whole writes: file_io.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace launcher {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closing reports the last deferred write error (NFS, quota).
    bool close();

private:
    int fd_;
};

// Reads exactly length bytes at offset; a short read (past the end) is a failure.
bool readAt(int fd, void* buffer, size_t length, std::uint64_t offset);

}  // namespace launcher
