// The platform interface on Windows: tree paths. Windows opens nothing
// relative to a folder's handle: each step names the folder its handle really
// is now, and opens the next component with the link itself refused
// (symbolic links, junctions, any reparse point).
#include "launcher/platform/platform.h"
#include "launcher/platform/tree_path.h"
#include "launcher/platform/wide_text.h"
#include "launcher/platform/windows_private.h"

#include <atomic>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace fs = std::filesystem;

namespace launcher {

using namespace win;

namespace {

bool splitTreeComponents(std::string_view path, std::vector<std::string>& parts) {
    if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
    while (true) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        // A drive, a stream or a backslash would leave the tree on Windows.
        if (part.empty() || part == "." || part == ".." || part.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos)
            return false;
        parts.emplace_back(part);
        if (slash == std::string_view::npos) return true;
        path.remove_prefix(slash + 1);
    }
}

TreeProblem treeProblemOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return TreeProblem::missing;
    case ERROR_CANT_RESOLVE_FILENAME: return TreeProblem::link;
    case ERROR_DIRECTORY: return TreeProblem::not_folder;
    default: return TreeProblem::failed;
    }
}

fs::path inFolder(int folder, const std::string& name) {
    const fs::path where = pathOf(handleOf(folder));
    return where.empty() ? fs::path() : where / fs::path(widen(name));
}

int stepIntoFolder(int parent, const std::string& name, bool create, TreeProblem& why) {
    const fs::path path = inFolder(parent, name);
    if (path.empty()) {
        why = TreeProblem::failed;
        return -1;
    }
    if (create && !CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        why = treeProblemOf(GetLastError());
        return -1;
    }
    HANDLE handle = openNoLink(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) {
        why = treeProblemOf(GetLastError());
        return -1;
    }
    if ((attributesOf(handle) & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(handle);
        why = TreeProblem::not_folder;
        return -1;
    }
    return descriptorFor(handle, _O_RDONLY);
}

std::atomic<unsigned> tree_temporary_counter{0};

std::string treeTemporaryName(const std::string& prefix) {
    return prefix + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(tree_temporary_counter++);
}

}  // namespace

int openTreeFolder(const fs::path& disc) {
    return descriptorFor(CreateFileW(disc.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr),
                         _O_RDONLY);
}

int openTreeParent(int disc, std::string_view relative, bool create, std::string& leaf, TreeProblem& why) {
    std::vector<std::string> parts;
    if (!splitTreeComponents(relative, parts)) {
        why = TreeProblem::bad_name;
        return -1;
    }
    int folder = _dup(disc);
    for (size_t i = 0; folder >= 0 && i + 1 < parts.size(); ++i) {
        const int next = stepIntoFolder(folder, parts[i], create, why);
        _close(folder);
        folder = next;
    }
    if (folder < 0 && why == TreeProblem::none) why = TreeProblem::failed;
    if (folder >= 0) leaf = parts.back();
    return folder;
}

int openTreeFile(int disc, std::string_view relative, TreeProblem& why) {
    std::string leaf;
    const int parent = openTreeParent(disc, relative, false, leaf, why);
    if (parent < 0) return -1;
    const fs::path path = inFolder(parent, leaf);
    _close(parent);
    HANDLE handle = path.empty() ? INVALID_HANDLE_VALUE : openNoLink(path, GENERIC_READ, OPEN_EXISTING, 0);
    if (handle == INVALID_HANDLE_VALUE) {
        why = path.empty() ? TreeProblem::failed : treeProblemOf(GetLastError());
        return -1;
    }
    if ((attributesOf(handle) & FILE_ATTRIBUTE_DIRECTORY) != 0 || GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        why = TreeProblem::not_regular;
        return -1;
    }
    return descriptorFor(handle, _O_RDONLY);
}

TreeProblem treeEntryKind(int parent, const std::string& leaf) {
    const fs::path path = inFolder(parent, leaf);
    if (path.empty()) return TreeProblem::failed;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TreeProblem::missing
                                                                              : TreeProblem::failed;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return TreeProblem::link;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? TreeProblem::not_regular : TreeProblem::none;
}

int createTreeTemporary(int folder, const std::string& prefix, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = treeTemporaryName(prefix);
        const fs::path path = inFolder(folder, name);
        if (path.empty()) return -1;
        HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return descriptorFor(handle, _O_RDWR);
    }
    return -1;
}

std::string createTreeTemporaryFolder(int folder, const std::string& prefix) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = treeTemporaryName(prefix);
        const fs::path path = inFolder(folder, name);
        if (path.empty()) break;
        if (CreateDirectoryW(path.c_str(), nullptr)) return name;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return {};
}

bool renameInTree(int from_folder, const std::string& from, int to_folder, const std::string& to) {
    const fs::path source = inFolder(from_folder, from);
    const fs::path target = inFolder(to_folder, to);
    return !source.empty() && !target.empty() && replaceFile(source, target);
}

void removeInTree(int folder, const std::string& name) {
    const fs::path path = inFolder(folder, name);
    if (!path.empty()) DeleteFileW(path.c_str());
}

}  // namespace launcher
