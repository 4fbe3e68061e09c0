/*
 * Carries out an extraction's writes against two interchangeable trees, one on disk and one in
 * memory. The disk side joins each UTF-8 path to its root and passes the call on to the platform's
 * file functions. The memory side keeps folder names, file bytes and a table of handles under one
 * mutex, and sets the same kind of system error on failure. In both, a folder has to be made
 * before files can be created in it.
 */
#include "launcher/disc/tree_sink.h"

#include "launcher/file_io.h"
#include "launcher/platform/platform.h"
#include "launcher/utf8_path.h"

#include <cerrno>

namespace fs = std::filesystem;

namespace launcher {

bool SinkHandle::close() {
    if (handle_ < 0) return true;
    const int handle = handle_;
    // Forgotten before the sink is called, so the destructor after an explicit close does nothing.
    // Call close explicitly where a deferred write failure matters, since the destructor drops the
    // result.
    handle_ = -1;
    return sink_.close(handle);
}

void DiskTree::makeFolder(const std::string& path) {
    std::error_code ec;
    fs::create_directory(root_ / fromUtf8(path), ec);  // an uncreatable folder shows up as an uncreatable file
}

int DiskTree::openFolder(const std::string& path) { return launcher::openFolder(root_ / fromUtf8(path)); }

int DiskTree::createIn(int folder, const std::string& name) { return createFileIn(folder, name); }

int DiskTree::create(const std::string& path) { return createFile(root_ / fromUtf8(path)); }

bool DiskTree::write(int file, const void* bytes, std::size_t length) { return writeAll(file, bytes, length); }

bool DiskTree::close(int handle) { return FileDescriptor(handle).close(); }

bool DiskTree::link(const std::string& existing, const std::string& name) {
    return hardLink(root_ / fromUtf8(existing), root_ / fromUtf8(name));
}

// The caller must hold mutex_. Entries are never removed, so a handle is its index for the tree's
// whole life and a closed number is not given out again.
int MemoryTree::handleFor(std::string path, bool folder) {
    handles_.push_back({std::move(path), folder, true});
    return static_cast<int>(handles_.size() - 1);
}

void MemoryTree::makeFolder(const std::string& path) {
    std::lock_guard lock(mutex_);
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
    // As on disk, one level at a time and failing silently: "a/b" is added only once "a" is there,
    // otherwise openFolder or create reports it later.
    if ((parent.empty() || folders.count(parent) == 1) && files.count(path) == 0) folders.insert(path);
}

int MemoryTree::openFolder(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (!path.empty() && folders.count(path) == 0) {
        setSystemError(ENOENT);
        return -1;
    }
    return handleFor(path, true);
}

int MemoryTree::createIn(int folder, const std::string& name) {
    std::string path;
    {
        std::lock_guard lock(mutex_);
        if (folder < 0 || static_cast<size_t>(folder) >= handles_.size() || !handles_[folder].folder) {
            setSystemError(EBADF);
            return -1;
        }
        path = handles_[folder].path.empty() ? name : handles_[folder].path + "/" + name;
    }
    // The lock has been released by now, because create takes the same non-recursive mutex.
    return create(path);
}

int MemoryTree::create(const std::string& path) {
    std::lock_guard lock(mutex_);
    const size_t slash = path.rfind('/');
    if ((slash != std::string::npos && folders.count(path.substr(0, slash)) == 0) || folders.count(path) == 1) {
        setSystemError(slash != std::string::npos ? ENOENT : EISDIR);
        return -1;
    }
    files[path].clear();
    return handleFor(path, false);
}

bool MemoryTree::write(int file, const void* bytes, std::size_t length) {
    std::lock_guard lock(mutex_);
    if (file < 0 || static_cast<size_t>(file) >= handles_.size() || handles_[file].folder || !handles_[file].open) {
        setSystemError(EBADF);
        return false;
    }
    files[handles_[file].path].append(static_cast<const char*>(bytes), length);
    return true;
}

bool MemoryTree::close(int handle) {
    std::lock_guard lock(mutex_);
    if (handle < 0 || static_cast<size_t>(handle) >= handles_.size() || !handles_[handle].open) return false;
    handles_[handle].open = false;
    return true;
}

bool MemoryTree::link(const std::string& existing, const std::string& name) {
    std::lock_guard lock(mutex_);
    const auto found = files.find(existing);
    const size_t slash = name.rfind('/');
    if (found == files.end() || (slash != std::string::npos && folders.count(name.substr(0, slash)) == 0)) {
        setSystemError(ENOENT);
        return false;
    }
    // The bytes are copied, so link only after the existing file is fully written; later writes
    // reach one name only.
    files[name] = found->second;  // a name of its own for the same bytes, as a link gives
    return true;
}

}  // namespace launcher
