// A fresh folder under the system's temporary folder, removed with its contents.
#pragma once

#include "launcher/utf8_path.h"

#include <filesystem>
#include <string>

namespace testing_support {

class TempDir {
public:
    // A fresh folder inside parent (the system's temporary folder by default).
    explicit TempDir(const std::filesystem::path& parent = std::filesystem::temp_directory_path());
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / launcher::fromUtf8(name); }

private:
    std::filesystem::path path_;
};

// Writes bytes to a file, creating its parent folders.
void writeFile(const std::filesystem::path& file, const std::string& bytes);
std::string readFile(const std::filesystem::path& file);

// Bytes this process has read through system calls so far (Linux's /proc/self/io), -1 when unknown.
long long bytesReadSoFar();

// Changes the working folder for one scope.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::filesystem::path& dir);
    ~ScopedCwd();

private:
    std::filesystem::path previous_;
};

}  // namespace testing_support
