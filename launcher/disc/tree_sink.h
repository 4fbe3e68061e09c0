// Where an extraction writes the tree it makes. A player's run writes into
// the new folder beside the disc folder; the fuzz targets keep the tree in
// memory and check it there. Everything before the write (reading the disc,
// walking it, planning, hashing, the copy's workers) is the same for both.
//
// Handles are what the sink hands out for an open folder or file: the
// system's descriptors on disk, small numbers in memory; -1 on failure, with
// the error code kept (lastSystemError). Calls may come from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace launcher {

class TreeSink {
public:
    virtual ~TreeSink() = default;
    // Paths are relative to the tree, components joined by "/"; "" is the tree itself.
    virtual void makeFolder(const std::string& path) = 0;
    virtual int openFolder(const std::string& path) = 0;
    // A new file (an old one of that name emptied) inside an open folder, or at a path.
    virtual int createIn(int folder, const std::string& name) = 0;
    virtual int create(const std::string& path) = 0;
    virtual bool write(int file, const void* bytes, std::size_t length) = 0;
    // Closes a folder or a file; false when a deferred write failed.
    virtual bool close(int handle) = 0;
    // Gives the existing file one more name; false with the error code kept.
    virtual bool link(const std::string& existing, const std::string& name) = 0;
    // Whether handles are descriptors the kernel can copy into.
    virtual bool kernelCopies() const = 0;
};

// Closes a sink's handle when it goes out of scope.
class SinkHandle {
public:
    SinkHandle(TreeSink& sink, int handle) : sink_(sink), handle_(handle) {}
    ~SinkHandle() { close(); }
    SinkHandle(const SinkHandle&) = delete;
    SinkHandle& operator=(const SinkHandle&) = delete;
    int get() const { return handle_; }
    bool valid() const { return handle_ >= 0; }
    bool close();

private:
    TreeSink& sink_;
    int handle_;
};

// The tree in a folder on disk: files created without following links.
class DiskTree : public TreeSink {
public:
    explicit DiskTree(std::filesystem::path root) : root_(std::move(root)) {}
    void makeFolder(const std::string& path) override;
    int openFolder(const std::string& path) override;
    int createIn(int folder, const std::string& name) override;
    int create(const std::string& path) override;
    bool write(int file, const void* bytes, std::size_t length) override;
    bool close(int handle) override;
    bool link(const std::string& existing, const std::string& name) override;
    bool kernelCopies() const override { return true; }

private:
    std::filesystem::path root_;
};

// The tree in memory: each file's bytes by path, and the folders made.
class MemoryTree : public TreeSink {
public:
    void makeFolder(const std::string& path) override;
    int openFolder(const std::string& path) override;
    int createIn(int folder, const std::string& name) override;
    int create(const std::string& path) override;
    bool write(int file, const void* bytes, std::size_t length) override;
    bool close(int handle) override;
    bool link(const std::string& existing, const std::string& name) override;
    bool kernelCopies() const override { return false; }

    // Read once the extraction has ended.
    std::map<std::string, std::string> files;
    std::set<std::string> folders;

private:
    struct Open {
        std::string path;
        bool folder = false;
        bool open = false;
    };
    int handleFor(std::string path, bool folder);

    std::mutex mutex_;
    std::vector<Open> handles_;
};

}  // namespace launcher
