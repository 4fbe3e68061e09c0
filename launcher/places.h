// The places the image browser offers that the system names: the player's
// desktop, documents and downloads folders, and the drive letters with their
// kind and label as Explorer shows them.
#pragma once

#include "launcher/platform/platform.h"

#include <string>
#include <string_view>

namespace launcher {

struct KnownFolders {
    std::string desktop;
    std::string documents;
    std::string downloads;
};

// The folders named in XDG's user-dirs.dirs (XDG_DESKTOP_DIR="$HOME/Mesa"...):
// "$HOME/" is the home folder; a folder set to the home folder itself is
// switched off, as xdg-user-dirs means it.
KnownFolders parseUserDirs(std::string_view text, const std::string& home);

// The player's known folders as the system names them (Windows' known
// folders; on Linux the user-dirs file); empty ones are unknown.
KnownFolders knownFolders();

// "Disco local (C:)", "Unidade de DVD (E:) JOGO", "Backup (D:)": the volume's
// label in place of the kind, as Explorer names a drive; a disc's label
// after it.
std::string driveLabel(const Drive& drive);

// The folder the browser shows the drives in, above each drive's root.
inline constexpr const char* kComputerFolder = "Este computador";

}  // namespace launcher
