// Writes ISO 9660 images from files held in memory: level 1 names, both
// byte orders, path tables and sorted directories, so any reader takes them
// (the launcher's extraction, bsdtar, the kernel). Enough for the demo disc
// and for tests; no Rock Ridge or Joliet.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace iso {

struct File {
    std::string path;   // "DATA/SOUND/BGM.SND": upper-case names, folders made as needed
    std::string bytes;
};

// The whole image. Empty when a path is empty, absolute or has an empty part.
std::string imageBytes(const std::string& volume_id, const std::vector<File>& files);

// Writes the image beside its place and renames it there; false on any failure.
bool writeImage(const std::filesystem::path& target, const std::string& volume_id, const std::vector<File>& files);

}  // namespace iso
