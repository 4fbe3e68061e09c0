// What the Windows platform files share: C run-time descriptors over Win32
// handles, Win32 errors kept as errno values, links refused, and the game's
// lock and job, which the lock and process files both reach.
#pragma once

#include <filesystem>
#include <string>
#include <vector>
#include <windows.h>

namespace launcher::win {

// Everything is shared with other programs, as POSIX files are: a player's
// editor, an antivirus or the game may hold the same file open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The exit code of a game ended by the launcher: it reads as a plain end.
constexpr UINT kEndedByLauncher = 0x4000;

// [Files] windows_files.cpp

// Keeps the Win32 error of the last call as the errno value the model reads.
void keepError();
HANDLE handleOf(int fd);
// Hands a handle to the C run-time; the descriptor owns it from then on.
int descriptorFor(HANDLE handle, int flags);
DWORD attributesOf(HANDLE handle);
// A handle on the link itself, never on what it points to; links (symbolic
// links, junctions, any reparse point) are refused.
HANDLE openNoLink(const std::filesystem::path& path, DWORD access, DWORD disposition, DWORD flags);
// The path of what an open handle names now, empty on failure.
std::filesystem::path pathOf(HANDLE handle);

// [Locks] windows_locks.cpp

// An inheritable handle that holds the game's lock for as long as it is open.
HANDLE lockHolderFor(HANDLE lock);
// Whether a game holds the lock of this lock file now.
bool heldByAGame(HANDLE lock);

// [Processes] windows_process.cpp

// The name of the job of the game that holds this lock file.
std::wstring gameJobName(HANDLE lock);
std::vector<DWORD> processesIn(HANDLE job);
// Whether a process of the game's job still runs: Windows may keep the game's
// lock handle open a moment after its last process has ended.
bool gameStillRuns(HANDLE lock);
// Windows has no polite signal: the processes' windows are asked to close, as the player would.
void askWindowsToClose(std::vector<DWORD> processes);

}  // namespace launcher::win
