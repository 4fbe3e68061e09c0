// The browser's places on Windows: the shell's known folders (Desktop,
// Documents, Downloads, wherever the player moved them) and the drive letters
// with their kind and label. Needs shell32 and ole32.
#include "launcher/places.h"
#include "launcher/platform/wide_text.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace launcher {

namespace {

std::string knownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::string found;
    if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK) found = narrow(path);
    CoTaskMemFree(path);
    return found;
}

}  // namespace

KnownFolders knownFolders() {
    return {knownFolder(FOLDERID_Desktop), knownFolder(FOLDERID_Documents), knownFolder(FOLDERID_Downloads)};
}

std::vector<Drive> driveLetters() {
    std::vector<Drive> drives;
    // An empty floppy or card reader asks no question of the player while it is looked at.
    const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const DWORD letters = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if ((letters & (1u << i)) == 0) continue;
        const std::wstring root = {static_cast<wchar_t>(L'A' + i), L':', L'\\'};
        Drive drive;
        drive.root = narrow(root);
        switch (GetDriveTypeW(root.c_str())) {
        case DRIVE_REMOVABLE: drive.kind = DriveKind::removable; break;
        case DRIVE_CDROM: drive.kind = DriveKind::optical; break;
        case DRIVE_REMOTE: drive.kind = DriveKind::network; break;
        case DRIVE_NO_ROOT_DIR: continue;
        default: drive.kind = DriveKind::fixed; break;
        }
        wchar_t volume[MAX_PATH + 1] = {};
        if (GetVolumeInformationW(root.c_str(), volume, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0))
            drive.volume = narrow(volume);
        drives.push_back(std::move(drive));
    }
    SetErrorMode(old_mode);
    return drives;
}

}  // namespace launcher
