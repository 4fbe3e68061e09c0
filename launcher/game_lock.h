// The lock the running game holds on ps2recomp/logs/game.lock: taken by the
// game's process before it runs the runner and kept, across exec and by every
// child that inherits it, until the last of them ends. Whoever holds it is the
// game; nothing else is ever signalled, and no pid is ever taken from the
// file's content.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace launcher {

// Opens (creating it when missing) the lock file for the game's process to
// lock, close-on-exec and unlocked. -1 when it cannot serve as the game's
// lock (a link, a FIFO, a folder, an unwritable folder), with the reason in
// the player's words in problem.
int openGameLock(const std::filesystem::path& lock, std::string& problem);

// Whether some process holds the game's lock right now. A file that is not a
// regular file, or cannot be opened, holds no lock.
bool gameLockHeld(const std::filesystem::path& lock);

// The processes whose open files hold the lock, as the system reports them
// (Linux: the lock lines of /proc/PID/fdinfo), lowest pid first; never this
// process. Processes of other users that cannot be looked at are not listed.
std::vector<pid_t> gameLockHolders(const std::filesystem::path& lock);

// Sends the signal to every holder of the lock and to the process group of
// each, except this process's own group. Returns how many holders there were.
size_t signalGameLockHolders(const std::filesystem::path& lock, int signal);

}  // namespace launcher
