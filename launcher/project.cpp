#include "launcher/project.h"
#include "launcher/utf8_path.h"

#include "launcher/file_io.h"

#include <cstdint>
#include <cstdio>

namespace fs = std::filesystem;

namespace launcher {

namespace {
ApplicationDirectoryQuery application_directory_query = nullptr;
}

bool holdsProjectMarker(const fs::path& dir) { return pathExists(dir / "config" / "SLUS_909.09.toml"); }

std::string findProjectRoot(const fs::path& working_dir, const std::string& executable_dir) {
    // Started from a terminal inside the project or a few levels below it.
    fs::path dir = working_dir;
    for (int level = 0; level < 6 && !dir.empty(); ++level) {
        if (holdsProjectMarker(dir)) return toUtf8(dir);
        dir = dir.parent_path();
    }
    // Started from the file manager with the launcher somewhere inside the project.
    dir = fromUtf8(executable_dir);
    for (;;) {
        fs::path parent = dir.parent_path();
        if (dir == parent) break;
        if (holdsProjectMarker(dir)) return toUtf8(dir);
        dir = parent;
    }
    return {};
}

std::string projectRootFromHere() {
    std::error_code ec;
    fs::path working_dir = fs::current_path(ec);
    if (ec) working_dir.clear();
    std::string root = findProjectRoot(working_dir, applicationDirectory());
    return root.empty() ? toUtf8(working_dir) : root;
}

bool isTranslocated(const std::string& root) {
    return root.find("/AppTranslocation/") != std::string::npos;
}

void setApplicationDirectoryQuery(ApplicationDirectoryQuery query) { application_directory_query = query; }

std::string applicationDirectory() {
    return application_directory_query != nullptr ? application_directory_query() : std::string();
}

fs::path projectRuntimeFile(const fs::path& runtime_folder, const std::string& root, const std::string& kind) {
    if (runtime_folder.empty()) return {};
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(fromUtf8(root), ec);
    // FNV-1a of the path: stable across runs and builds, unlike std::hash.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : toUtf8(ec ? fromUtf8(root) : canonical)) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char key[20];
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(hash));
    return runtime_folder / fromUtf8(kind + "-" + key + ".lock");
}

}  // namespace launcher
