// Paths inside the extracted disc folder, walked one component at a time from
// the folder's own descriptor without following a link. A path that meets a
// link, "..", "." or an empty component, or starts at the root, names nothing
// of the tree: it is damage to report, never a place to read or write. The
// disc folder itself may be a link (the player moved the disc to another
// drive); only what lies below it is held to this.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace launcher {

enum class TreeProblem {
    none,
    missing,      // a component does not exist
    link,         // a component is a link
    not_regular,  // the file is a folder, a FIFO, a device or a socket
    not_folder,   // a component before the last is not a folder
    bad_name,     // absolute, "..", "." or an empty component
    failed,       // the system refused (permissions, I/O)
};

// The disc folder, opened for walking (a link to it is followed). -1 on failure.
int openTreeFolder(const std::filesystem::path& disc);

// A regular file below the folder, for reading, never waiting on a FIFO. -1
// on failure, with why.
int openTreeFile(int disc, std::string_view relative, TreeProblem& why);

// The folder that holds the path's last component, creating missing folders
// when create is set, and that component's name. -1 on failure, with why.
int openTreeParent(int disc, std::string_view relative, bool create, std::string& leaf, TreeProblem& why);

// What sits at the last component inside parent, links not followed:
// none (a regular file), missing, link or not_regular.
TreeProblem treeEntryKind(int parent, const std::string& leaf);

// A new file inside folder named prefix plus a number, for writing; never an
// existing file or a link. -1 on failure; name gets the name made.
int createTreeTemporary(int folder, const std::string& prefix, std::string& name);

// A new folder inside folder named prefix plus a number: its name, or empty.
std::string createTreeTemporaryFolder(int folder, const std::string& prefix);

// Renames one entry to another, each inside its folder, replacing the target.
bool renameInTree(int from_folder, const std::string& from, int to_folder, const std::string& to);

void removeInTree(int folder, const std::string& name);

}  // namespace launcher
