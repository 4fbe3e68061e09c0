// What differs between operating systems, behind one small interface: file
// descriptors and positioned reads, files created without following links,
// the kernel copy, free space, the folder swap, file locks, and the game's
// child process. One implementation per system (posix.cpp; windows_*.cpp, a
// file per concern); the rest of the model calls only these. Descriptors are ints everywhere (a C runtime
// descriptor on Windows), so a DiscReader can hand one out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace launcher {

// [Files]

// Owns a descriptor; closing reports deferred write errors (NFS, quota).
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    bool close();

private:
    int fd_;
};

// The error code of the last failed call of this thread (errno values).
int lastSystemError();
void setSystemError(int error);

// The player's words for an error code, as the end of a sentence.
std::string systemReason(int error);

enum class FileKind { other, regular, directory, block_device };

// Opens for reading, links followed; a FIFO waits for its writer. -1 on failure.
int openForReading(const std::filesystem::path& path);
// The same, but a FIFO (or a device) never holds the call waiting.
int openForReadingNoWait(const std::filesystem::path& path);
FileKind fileKind(int fd);
// The bytes of a regular file or a disc drive.
std::uint64_t fileSize(int fd);

// What tells one version of a file from another without reading it: which
// file it is (device, inode, type), its size, and its modification and
// status-change times in nanoseconds. Rewriting, replacing, truncating or
// touching a file changes its stamp; a missing file has the empty stamp.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t mode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of what is at the path: of the file a link points to, or of the
// link itself when follow_links is false.
FileStamp fileStamp(const std::filesystem::path& path, bool follow_links = true);
// The stamp of an open file.
FileStamp fileStamp(int fd);

// Reads exactly length bytes at offset; a short read (past the end) is a failure.
bool readAt(int fd, void* buffer, std::size_t length, std::uint64_t offset);

// Reads up to length bytes at offset: how many came, 0 at the end or on failure.
std::size_t readSomeAt(int fd, void* buffer, std::size_t length, std::uint64_t offset);

// Creates a new folder only the owner may write to (rwxr-xr-x); false when it cannot or one is there.
bool makeFolder(const std::filesystem::path& path);

// Creates (or empties) a file for writing without following a link in its
// place; the name inside an open folder needs no path walk. -1 on failure.
int createFile(const std::filesystem::path& path);
// A regular file opened to append (created when missing), never through a
// link in its place nor waiting on a FIFO; -1 for anything else.
int openForAppending(const std::filesystem::path& path);
int openFolder(const std::filesystem::path& path);
int createFileIn(int folder, const std::string& name);

// The kernel copies up to length bytes at offset of from to the end of to,
// without a trip through user memory: the bytes moved, 0 or less when it
// cannot (another filesystem, a device) and the caller copies them itself.
std::int64_t kernelCopy(int from, std::uint64_t offset, int to, std::size_t length);

// Gives the existing file one more name (a hard link); false with the error
// code kept, and linksUnsupported(error) when the filesystem has no such links.
bool hardLink(const std::filesystem::path& existing, const std::filesystem::path& name);
bool linksUnsupported(int error);

// Free bytes for an ordinary user in the folder's filesystem; UINT64_MAX when unknown.
std::uint64_t freeBytes(const std::filesystem::path& folder);

// Swaps two folders in one step, so each name always holds a whole tree.
// False with the error code; unsupported tells a filesystem that cannot.
bool exchangeFolders(const std::filesystem::path& a, const std::filesystem::path& b, int& error);
bool unsupported(int error);

// [Whole files] what file_io.cpp builds its atomic writes on

// Writes up to length bytes at the descriptor's position: how many went, -1 on failure.
std::int64_t writeSome(int fd, const void* buffer, std::size_t length);
// Reads up to length bytes from the descriptor's position: how many came (0 at the end), -1 on failure.
std::int64_t readSome(int fd, void* buffer, std::size_t length);

// Creates a new file beside target, named target + suffix with its trailing
// Xs turned into letters and digits, never one that exists; -1 on failure.
int createTemporaryBeside(const std::filesystem::path& target, const char* suffix, std::filesystem::path& created);

// Whether the open file still has a name (another launcher may have removed it).
bool stillNamed(int fd);

// Gives the open file the permissions of the file at from (rw-r--r-- when there is none).
bool copyPermissions(const std::filesystem::path& from, int fd);
// Gives the open file rw-r--r--, what every extracted file gets.
bool setOrdinaryPermissions(int fd);

// Flushes the file's bytes to the disk.
bool syncFile(int fd);

// Puts the file (or folder) from in the place of to in one step: a reader
// sees the old file or the new one, never a mix, and one that has the old
// file open keeps reading it. A folder replaces only a missing one.
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

bool removeFile(const std::filesystem::path& path);

// [Locks] held until the descriptor closes or the process ends

// A regular file opened (and created when asked) for locking, links never
// followed; -1 for anything else.
int openLockFile(const std::filesystem::path& path, bool create);
// A folder opened for locking, link never followed; -1 on failure.
int openFolderLock(const std::filesystem::path& path);
bool tryLock(int fd, bool exclusive);

// Why a lock file cannot be used, in the player's words: a link, a folder, a
// FIFO, or the system's reason for error (the code of the failed open).
std::string lockFileProblem(const std::filesystem::path& path, int error);

// Whether some process holds the file's lock exclusively right now; a file
// that is not a regular file, or cannot be opened, holds none.
bool lockHeld(const std::filesystem::path& path);

// The processes whose open files hold the file's exclusive lock, as the
// system reports them (Linux: the lock lines of /proc/PID/fdinfo), lowest
// first; never this process. Other users' processes that cannot be looked at
// are not listed.
std::vector<std::int64_t> lockHolders(const std::filesystem::path& path);

// The game's runner among the lock's holders: the holder whose pid the game
// wrote into the file (Linux), the first process of the game's job (Windows);
// 0 when none. A file that names a process which does not hold the lock names nobody.
std::int64_t lockedRunner(const std::filesystem::path& path);
// Whether the process holds the file's lock right now (a pid reused by a
// stranger does not).
bool processHoldsLock(std::int64_t pid, const std::filesystem::path& path);

enum class Ending {
    ask,      // SIGTERM to the process alone; on Windows its windows are asked to close
    process,  // SIGKILL to the process alone; on Windows it is terminated
    group,    // SIGKILL to its process group; on Windows the game's job is ended
};
// Ends one holder of the lock as asked, pinned while it is signalled, so a pid
// reused in between is never hit; never this process's own group.
void endLockHolder(const std::filesystem::path& path, std::int64_t pid, Ending how);

// A process's short name as the system shows it ("sh", "helper.exe"), or "?".
std::string processName(std::int64_t pid);

// [Processes]

// The game's start: a process in a group (a session) of its own that outlives
// the launcher, with the environment (the launcher's own, these pairs set),
// stdout and stderr into the log (truncated, never blocking on a FIFO), the
// working folder, and the lock taken by the child and kept across the start.
// The log is a regular file of its own: never through a link, a FIFO or a
// file with a second name; otherwise the program keeps the launcher's output.
struct ChildStart {
    std::vector<std::string> arguments;  // the program first
    std::vector<std::pair<std::string, std::string>> environment;
    std::string log;
    std::string working_dir;
    // The game's lock file, opened by the launcher: the child opens it anew
    // and locks it before the program starts, so the lock is the game's own
    // and inherited by everything it starts.
    int lock_file = -1;
    int exit_no_folder = 1;     // the child's exit code when the working folder is missing
    int exit_cannot_start = 1;  // ... and when the program cannot be started
};
// The step at which a start gave up, and the system's error code for it.
enum class StartStep {
    process,  // no process could be made
    lock,     // another game holds the lock
    folder,   // the working folder could not be entered (the child ended with exit_no_folder)
    program,  // the program could not be started (the child ended with exit_cannot_start)
};
struct StartFailure {
    StartStep step = StartStep::process;
    int error = 0;
};
// The child's id (also its group's) once the program runs; 0 when it did not
// start, with failure saying at which step and why (the child already reaped).
std::int64_t startChild(const ChildStart& start, StartFailure& failure);

enum class ChildState { running, ended, failed, crashed, not_ours };
// How a child ended: the words of describeEnding, and for a crash its own
// words ("sinal 11, SIGSEGV"; "exceção 0xC0000005").
struct ChildEnd {
    std::string how;
    std::string crash;
};
// Without waiting: whether this launcher's child still runs or how it ended
// (failed: a non-zero exit code; crashed: a fault such as SIGSEGV or an
// exception); not_ours for a process it did not start.
ChildState pollChild(std::int64_t child, ChildEnd* end = nullptr);
// How a process ended, from its wait status: "código 3", "sinal 9 (SIGKILL)".
std::string describeEnding(int wait_status);
// A crash in the player's words ("sinal 11, SIGSEGV"), empty for any other end.
std::string describeCrash(int wait_status);

// Starts a program (by its path) in a session of its own, its output
// discarded, and waits up to wait_ms for it to end: its exit code, 127 when it
// could not be started, or -1 when it still runs (it is left running).
int runDetached(const std::string& path, const std::vector<std::string>& arguments, int wait_ms);
// Whether path is a regular file this process may execute.
bool executableFile(const std::string& path);
// Whether the file starts as a program this system runs (an ELF or a "#!"
// script; on Windows an "MZ" executable).
bool programFile(const std::string& path);

// A folder of this user's own for small files of a running session:
// $XDG_RUNTIME_DIR, else the user's cache folder (%LOCALAPPDATA% on
// Windows), with a folder of the launcher's inside it, made when missing;
// empty when there is none.
std::filesystem::path runtimeFolder();

// Asks this launcher's unreaped child alone to end (SIGTERM; on Windows its
// windows are asked to close); its children are left to it.
void askToEnd(std::int64_t child);
// Ends the child's whole group (on Windows its job) at once.
void endGroup(std::int64_t group);

// Writes text at the start of the descriptor's file, in place of what was there.
bool replaceContent(int fd, const std::string& text);

// How a command ended: its exit code, or the signal that ended it. ran is
// false when no shell could be started.
struct CommandEnd {
    bool ran = false;
    int exit_code = 0;
    int signal = 0;  // not 0 when a signal ended it
    std::string signal_name;  // "SIGKILL"
};

// Runs a command line through the system shell in folder and waits for it;
// the shell changes its own folder, never the launcher's.
CommandEnd runShellCommand(const std::string& command, const std::filesystem::path& folder);

// The kernel's name, release and machine ("Linux 6.1.0 x86_64"), or empty.
std::string kernelDescription();
std::string machineName();

// The names this process's user goes by: USER, LOGNAME, the account's login
// name and its full name (the first field of its comment), each once.
std::vector<std::string> userNames();
// The host's name as the system gives it, empty when unknown.
std::string hostName();
// The player's home folder as the system names it (HOME; USERPROFILE on
// Windows), in UTF-8; empty when unset.
std::string homeFolder();

// [Places]

enum class DriveKind { fixed, removable, optical, network };

// A drive letter as Windows knows it: its root (E:\), kind and volume label.
struct Drive {
    std::string root;
    DriveKind kind = DriveKind::fixed;
    std::string volume;
};

// Every drive letter (Windows), a drive without a medium included; none on
// Linux, whose drives are folders under its mount folders. May wait on a
// slow drive: called off the interface thread.
std::vector<Drive> driveLetters();

}  // namespace launcher
