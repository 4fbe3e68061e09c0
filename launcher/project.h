// Finding the game's project folder, the one that holds config/SLUS_909.09.toml.
#pragma once

#include <filesystem>
#include <string>

namespace launcher {

inline constexpr const char* kQuarantineMessage =
    "O macOS abriu o launcher numa c\u00f3pia isolada. No Terminal, rode: xattr -dr com.apple.quarantine "
    "<pasta do jogo> e abra de novo (veja o LEIA-ME).";

// True when dir/config/SLUS_909.09.toml exists as anything; any error counts as absent.
bool holdsProjectMarker(const std::filesystem::path& dir);

// Searches the working folder and five levels above it, then the executable's
// folder (as reported, with its trailing separator) and all its ancestors.
// Returns the folder that holds the marker, or an empty string.
std::string findProjectRoot(const std::filesystem::path& working_dir, const std::string& executable_dir);

// The project folder the launcher works in: the one findProjectRoot finds from
// the working folder and the executable's, else the working folder itself.
std::string projectRootFromHere();

// A file of this project's in the user's runtime folder ("game-<key>.lock"),
// its key made from the project's path, so every launcher opened on the
// project names the same file; empty when the user has no runtime folder.
std::filesystem::path projectRuntimeFile(const std::filesystem::path& runtime_folder, const std::string& root,
                                         const std::string& kind);

// macOS runs a quarantined app from a randomised read-only copy under this folder name.
bool isTranslocated(const std::string& root);

// The executable's folder comes from the window library, which the model does
// not link; the shell installs the query, tests install their own.
using ApplicationDirectoryQuery = std::string (*)();
void setApplicationDirectoryQuery(ApplicationDirectoryQuery query);
std::string applicationDirectory();

}  // namespace launcher
