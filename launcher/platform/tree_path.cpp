/*
 * Resolves slash-separated names against an open folder descriptor using the POSIX *at calls, so
 * no full path is handed back to the system once the top folder is open. A name is split and
 * checked as text first, then each folder is opened from the one before it, and the last component
 * is left to the caller or to openTreeFile. The temporary, rename and remove calls take such a
 * parent descriptor with a bare leaf name. Descriptors returned belong to the caller, which closes
 * them.
 */
#include "launcher/platform/tree_path.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace launcher {

namespace {

// The path's components, or nothing when one of them leaves the tree.
bool splitComponents(std::string_view path, std::vector<std::string>& parts) {
    if (path.empty() || path.front() == '/') return false;
    while (true) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        // "a//b" and "a/b/" both yield an empty part and are refused. A NUL is refused because
        // c_str() would cut the name there and open something else.
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos) return false;
        parts.emplace_back(part);
        if (slash == std::string_view::npos) return true;
        path.remove_prefix(slash + 1);
    }
}

TreeProblem problemOf(int parent, const std::string& name, int error) {
    if (error == ENOENT) return TreeProblem::missing;
    if (error == ELOOP) return TreeProblem::link;
    // Opening a link with O_DIRECTORY and O_NOFOLLOW can give ENOTDIR rather than ELOOP, so the
    // entry itself is looked at to tell a link from a plain file.
    if (error == ENOTDIR) {
        struct stat info {};
        if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
            return TreeProblem::link;
        return TreeProblem::not_folder;
    }
    return TreeProblem::failed;
}

// Steps into one folder below parent; O_NOFOLLOW refuses a link in its place.
int stepInto(int parent, const std::string& name, bool create, TreeProblem& why) {
    int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create) {
        // EEXIST means someone else made the entry since the first open; the second open still
        // refuses it unless it is a real folder.
        if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) {
            why = problemOf(parent, name, errno);
            return -1;
        }
        fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) why = problemOf(parent, name, errno);
    return fd;
}

}  // namespace

int openTreeFolder(const std::filesystem::path& disc) {
    return ::open(disc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int openTreeParent(int disc, std::string_view relative, bool create, std::string& leaf, TreeProblem& why) {
    std::vector<std::string> parts;
    if (!splitComponents(relative, parts)) {
        why = TreeProblem::bad_name;
        return -1;
    }
    // The walk closes each folder it leaves, so it starts from a duplicate and the caller's disc
    // stays open.
    int folder = ::fcntl(disc, F_DUPFD_CLOEXEC, 0);
    // For "a/b/c" this enters a and b and leaves c as the leaf; for "c" it never runs and the
    // duplicate itself is returned.
    for (size_t i = 0; folder >= 0 && i + 1 < parts.size(); ++i) {
        const int next = stepInto(folder, parts[i], create, why);
        ::close(folder);
        folder = next;
    }
    // A failed duplicate sets no reason, so why must come in as none for this to report it.
    if (folder < 0 && why == TreeProblem::none) why = TreeProblem::failed;
    if (folder >= 0) leaf = parts.back();
    return folder;
}

int openTreeFile(int disc, std::string_view relative, TreeProblem& why) {
    std::string leaf;
    const int parent = openTreeParent(disc, relative, false, leaf, why);
    if (parent < 0) return -1;
    // O_NONBLOCK makes a FIFO open at once, so that the fstat below can refuse it.
    const int fd = ::openat(parent, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // This comes before the close, since problemOf needs parent open and close may change errno.
    if (fd < 0) why = errno == ELOOP ? TreeProblem::link : problemOf(parent, leaf, errno);
    ::close(parent);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        why = TreeProblem::not_regular;
        return -1;
    }
    return fd;
}

TreeProblem treeEntryKind(int parent, const std::string& leaf) {
    struct stat info {};
    if (::fstatat(parent, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? TreeProblem::missing : TreeProblem::failed;
    if (S_ISLNK(info.st_mode)) return TreeProblem::link;
    return S_ISREG(info.st_mode) ? TreeProblem::none : TreeProblem::not_regular;
}

namespace {
std::atomic<unsigned> temporary_counter{0};

std::string temporaryName(const std::string& prefix) {
    // The pid separates running processes and the atomic counter separates threads; a leftover
    // from an earlier process with the same pid can still collide, hence the retries.
    return prefix + std::to_string(::getpid()) + "-" + std::to_string(temporary_counter++);
}
}  // namespace

int createTreeTemporary(int folder, const std::string& prefix, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporaryName(prefix);
        const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

std::string createTreeTemporaryFolder(int folder, const std::string& prefix) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporaryName(prefix);
        if (::mkdirat(folder, name.c_str(), 0700) == 0) return name;
        if (errno != EEXIST) break;
    }
    return {};
}

bool renameInTree(int from_folder, const std::string& from, int to_folder, const std::string& to) {
    return ::renameat(from_folder, from.c_str(), to_folder, to.c_str()) == 0;
}

// With flags 0 this removes files and links but not folders, and a failure goes unreported.
void removeInTree(int folder, const std::string& name) { ::unlinkat(folder, name.c_str(), 0); }

}  // namespace launcher
