// The platform interface on Linux (and other POSIX systems where they agree).
#include "launcher/platform/platform.h"
#include "launcher/utf8_path.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Wraps Linux system calls for files, locks and child processes in small functions that mostly
// report failure by a false, -1, 0 or empty result and leave the reason in errno. Callers
// therefore read the code through lastSystemError before another call can overwrite it. A game
// start runs from openLockFile to startChild, whose child takes the lock, opens the log, enters
// the folder and executes the program, reporting through a pipe if it gives up. After that
// pollChild reaps the child, and askToEnd or endGroup signals it. Work that allocates is done
// before a fork, because the child may only use async-signal-safe calls.
extern char** environ;

namespace fs = std::filesystem;

namespace launcher {

// [Files]

FileDescriptor::~FileDescriptor() {
    // A negative number means nothing is owned, which is also how a moved-from object is left, so
    // a descriptor handed on is not closed twice.
    if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this test a move onto itself would close the descriptor and then keep its dead
    // number, which the system may soon give to another file.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool FileDescriptor::close() {
    // The number is forgotten before the close, even one that fails, so the destructor cannot
    // close it again after another thread has been given the same number. On an object that owns
    // nothing the result is false, with EBADF.
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
}

int lastSystemError() { return errno; }
void setSystemError(int error) { errno = error; }

namespace {

// Widened before multiplying, so a narrow time_t cannot overflow: 2 s and 5 ns give 2000000005.
std::int64_t nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

FileStamp stampOf(const struct stat& st) {
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.mode = static_cast<std::uint32_t>(st.st_mode);
    stamp.size = static_cast<std::uint64_t>(st.st_size);
#if defined(__APPLE__)
    stamp.modified_ns = nanoseconds(st.st_mtimespec);
    stamp.changed_ns = nanoseconds(st.st_ctimespec);
#else
    stamp.modified_ns = nanoseconds(st.st_mtim);
    stamp.changed_ns = nanoseconds(st.st_ctim);
#endif
    return stamp;
}

}  // namespace

FileStamp fileStamp(const fs::path& path, bool follow_links) {
    struct stat st {};
    // Any failure gives the empty stamp, not only a missing file: a path that may not be searched
    // looks the same as one that is absent.
    if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return {};
    return stampOf(st);
}

FileStamp fileStamp(int fd) {
    struct stat st {};
    // Asks the open file itself, so the answer stays about that file even when its path has since
    // been renamed or replaced.
    if (::fstat(fd, &st) != 0) return {};
    return stampOf(st);
}

int openForReading(const fs::path& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int openForReadingNoWait(const fs::path& path) {
    // O_NONBLOCK lets a FIFO without a writer open at once, and O_NOCTTY keeps a terminal from
    // becoming the launcher's controlling one.
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

FileKind fileKind(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return FileKind::other;
    if (S_ISREG(info.st_mode)) return FileKind::regular;
    if (S_ISDIR(info.st_mode)) return FileKind::directory;
    if (S_ISBLK(info.st_mode)) return FileKind::block_device;
    return FileKind::other;
}

std::uint64_t fileSize(int fd) {
    // Seeking also measures a block device, for which fstat gives a size of 0. It leaves the
    // descriptor's position at the end, so readSome afterwards finds nothing until someone seeks
    // back; readAt and readSomeAt are unaffected. A failed seek reads as size 0.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

bool readAt(int fd, void* buffer, size_t length, std::uint64_t offset) {
    auto* out = static_cast<unsigned char*>(buffer);
    // pread may return less than asked, so the rest is requested again: with 10 bytes wanted and 6
    // delivered, the next round asks for 4 at offset + 6. A length of 0 succeeds without reading.
    while (length > 0) {
        ssize_t n = ::pread(fd, out, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // End of file counts as failure here, and the buffer may already hold the part that did
        // arrive.
        if (n <= 0) return false;
        out += n;
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

size_t readSomeAt(int fd, void* buffer, size_t length, std::uint64_t offset) {
    ssize_t n;
    // One successful pread only, repeated just for an interrupting signal, so the count can be
    // short; the descriptor's position does not move.
    do n = ::pread(fd, buffer, length, static_cast<off_t>(offset));
    while (n < 0 && errno == EINTR);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

bool makeFolder(const fs::path& path) { return ::mkdir(path.c_str(), 0755) == 0; }

int createFile(const fs::path& path) {
    // O_NOFOLLOW guards only the last part of the path; links among the parent folders are still
    // followed. The 0644 applies to a new file, less the umask, while an emptied one keeps its
    // permissions.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
}

int openForAppending(const fs::path& path) {
    // With O_NONBLOCK a FIFO that has no reader fails to open instead of waiting; one that has a
    // reader opens and is turned away by the kind check.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0 || fileKind(fd) == FileKind::regular) return fd;
    ::close(fd);
    return -1;
}

// O_PATH gives a handle that serves as the starting point for createFileIn but cannot be read or
// locked; openFolderLock opens the folder for real because flock refuses such a handle.
int openFolder(const fs::path& path) { return ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }

int createFileIn(int folder, const std::string& name) {
    return ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
}

std::int64_t kernelCopy(int from, std::uint64_t offset, int to, size_t length) {
    // The kernel reads at this offset and leaves from's position alone, while the null offset for
    // to makes it write at, and advance, to's own position. Successive calls therefore append in
    // order. The count may be less than length, and the caller has to go on from there.
    loff_t at = static_cast<loff_t>(offset);
    while (true) {
        const ssize_t n = ::copy_file_range(from, &at, to, nullptr, length, 0);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

bool hardLink(const fs::path& existing, const fs::path& name) {
    return ::link(existing.c_str(), name.c_str()) == 0;
}

// FAT and exFAT say EPERM, some network filesystems EOPNOTSUPP; EMLINK is a
// file at its most names (65,000 on ext4).
bool linksUnsupported(int error) { return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == EXDEV; }

std::uint64_t freeBytes(const fs::path& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return UINT64_MAX;  // unknown: let the writes tell
    // f_bavail leaves out the blocks reserved for root and counts in units of f_frsize: 1000
    // blocks of 4096 bytes are 4096000 bytes.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

bool exchangeFolders(const fs::path& a, const fs::path& b, int& error) {
    // RENAME_EXCHANGE needs both names to exist and to lie on the same filesystem; otherwise
    // nothing is changed.
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
    error = errno;
    return false;
}

bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// [Whole files]

std::int64_t writeSome(int fd, const void* buffer, size_t length) {
    ssize_t n;
    // A write may take fewer bytes than offered, so the caller advances by the result and calls
    // again for the rest.
    do n = ::write(fd, buffer, length);
    while (n < 0 && errno == EINTR);
    return n;
}

std::int64_t readSome(int fd, void* buffer, size_t length) {
    ssize_t n;
    do n = ::read(fd, buffer, length);
    while (n < 0 && errno == EINTR);
    return n;
}

int createTemporaryBeside(const fs::path& target, const char* suffix, fs::path& created) {
    std::string name = toUtf8(target) + suffix;
    // mkostemp overwrites the trailing Xs inside name, which is why a writable copy is passed and
    // why name holds the real path afterwards. The suffix must end in at least six Xs, or the call
    // fails with EINVAL. created is left as it was on failure.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) created = name;
    return fd;
}

bool stillNamed(int fd) {
    struct stat info {};
    // A link count of 0 means the last name is gone while the file lives on through its
    // descriptors; a lock on it would no longer meet anyone who opens the path anew.
    return ::fstat(fd, &info) == 0 && info.st_nlink > 0;
}

bool copyPermissions(const fs::path& from, int fd) {
    struct stat old_stat {};
    // The mask drops the file type and keeps the permission bits together with setuid, setgid and
    // sticky. fchmod is not narrowed by the umask, so the mode is set exactly.
    const mode_t mode = ::stat(from.c_str(), &old_stat) == 0 ? (old_stat.st_mode & 07777) : 0644;
    return ::fchmod(fd, mode) == 0;
}

bool setOrdinaryPermissions(int fd) { return ::fchmod(fd, 0644) == 0; }

bool syncFile(int fd) { return ::fsync(fd) == 0; }

// rename works only within one filesystem, so the new file has to be prepared on the same one as
// its target, as createTemporaryBeside does.
bool replaceFile(const fs::path& from, const fs::path& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

bool removeFile(const fs::path& path) { return ::unlink(path.c_str()) == 0; }

// [Locks]

int openLockFile(const fs::path& path, bool create) {
    const int flags = (create ? O_RDWR | O_CREAT : O_RDONLY) | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags, 0644);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        fd = -1;
        // Set after the close, which could change errno, so that the caller finds a definite code
        // for a file of the wrong kind.
        errno = EINVAL;
    }
    return fd;
}

std::string lockFileProblem(const fs::path& path, int error) {
    struct stat what {};
    // lstat looks at the link itself, matching openLockFile's refusal to follow one. When nothing
    // can be seen at the path, the code of the failed open is the best answer left.
    if (::lstat(path.c_str(), &what) != 0) return systemReason(error);
    if (S_ISLNK(what.st_mode)) return "\u00e9 um link";
    if (S_ISDIR(what.st_mode)) return "\u00e9 uma pasta";
    if (S_ISFIFO(what.st_mode)) return "\u00e9 um FIFO";
    if (!S_ISREG(what.st_mode)) return "n\u00e3o \u00e9 um arquivo comum";
    return systemReason(error);
}

bool lockHeld(const fs::path& path) {
    const int fd = openLockFile(path, false);
    if (fd < 0) return false;
    // A shared probe: two launchers looking at once do not see each other.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

int openFolderLock(const fs::path& path) { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

bool tryLock(int fd, bool exclusive) { return ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0; }

// [Processes]

namespace {

// The launcher's own environment with the pairs set in order, replacing
// same-named entries, as "NAME=value" strings.
std::vector<std::string> childEnvironment(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<std::string> entries;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) entries.emplace_back(*e);
    for (const auto& [name, value] : pairs) {
        // The equals sign is part of the comparison, so setting PATH does not replace an entry
        // such as PATHEXT=x. When a name occurs twice in pairs, the later value wins.
        const std::string prefix = name + "=";
        auto same = std::find_if(entries.begin(), entries.end(),
                                 [&](const std::string& entry) { return entry.compare(0, prefix.size(), prefix) == 0; });
        if (same != entries.end())
            *same = prefix + value;
        else
            entries.push_back(prefix + value);
    }
    return entries;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    // The pointers lead into the strings' own storage, so the vector must outlive the result and
    // stay unchanged until the exec. The closing null is what execve takes as the end of the list.
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}


// Decimal digits and a line end, without allocating: the child may only make async-signal-safe calls.
size_t formatDecimal(long value, char (&text)[24]) {
    // The digits come out lowest first and are then turned round: 4071 is collected as 1704,
    // written as 4071 with a line end, and 5 is returned. The value must not be negative, and the
    // text is not null-terminated.
    char reversed[24];
    size_t n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < sizeof reversed - 1);
    for (size_t i = 0; i < n; ++i) text[i] = reversed[n - 1 - i];
    text[n] = '\n';
    return n + 1;
}

// In the game's process, before the program starts: locks the lock file on a
// descriptor the program inherits. The file is opened anew through the
// launcher's descriptor, so the lock belongs to the game's open file alone
// and the launcher, which closes its copy, is never seen holding it. A
// launcher's shared probe may hold the file for an instant, so a few tries.
// The pid written is for people reading the file; no launcher acts on it.
bool takeLockInChild(int launcher_fd) {
    char own[40] = "/proc/self/fd/";
    char digits[24];
    // The line end is dropped from the count, and the digits go behind the 14 characters of the
    // prefix: descriptor 7 gives /proc/self/fd/7.
    const size_t n = formatDecimal(launcher_fd, digits) - 1;
    for (size_t i = 0; i < n; ++i) own[14 + i] = digits[i];
    own[14 + n] = '\0';
    // O_CLOEXEC is left out on purpose: the descriptor has to survive the exec, since the lock
    // lasts only while some copy of it is open.
    int fd = ::open(own, O_RDWR | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // Without /proc: the launcher's own open file, which it closes at once.
        fd = launcher_fd;
        ::fcntl(fd, F_SETFD, 0);
    }
    for (int attempt = 0; ::flock(fd, LOCK_EX | LOCK_NB) != 0; ++attempt) {
        // Fifty pauses of 10 ms give a passing probe about half a second to finish; a lock still
        // held after that counts as another game's.
        if (attempt == 50) return false;
        const timespec pause{0, 10'000'000};
        ::nanosleep(&pause, nullptr);
    }
    char text[24];
    const size_t length = formatDecimal(::getpid(), text);
    // An exec keeps the pid, so these digits name the running game. lockedRunner reads them back,
    // but accepts the process only if it also holds the lock. A failed write does not undo the
    // start.
    [[maybe_unused]] const bool written =
        ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text, length, 0) == static_cast<ssize_t>(length);
    return true;
}

// The game's log: a regular file of its own, never through a link, never a
// FIFO or a device, never a file with a second name elsewhere. Truncated only
// once it is known to be that; -1 when it is not.
int openLogInChild(const char* path) {
    // O_TRUNC is absent because it would empty the file before the checks below have looked at it.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// What the child says through its start pipe when it gives up before the
// program runs: the step, then the error code.
constexpr char kLockBusy = 'L';
constexpr char kNoFolder = 'D';
constexpr char kCannotExecute = 'E';

void tellParent(int pipe, char step, int error) {
    // The letter and the raw int travel in a single write, small enough for a pipe to take whole;
    // startChild unpacks the same layout.
    char message[1 + sizeof(int)];
    message[0] = step;
    std::memcpy(message + 1, &error, sizeof error);
    [[maybe_unused]] const ssize_t said = ::write(pipe, message, sizeof message);
}

}  // namespace

std::int64_t startChild(const ChildStart& start, StartFailure& failure) {
    // Everything the child needs is prepared here: after fork() only
    // async-signal-safe calls are allowed (the launcher has other threads).
    std::vector<std::string> env_strings = childEnvironment(start.environment);
    std::vector<char*> envp = pointers(env_strings);
    std::vector<std::string> arg_strings = start.arguments;
    std::vector<char*> argv = pointers(arg_strings);
    const char* log = start.log.c_str();
    const char* workdir = start.working_dir.c_str();
    const int lock = start.lock_file;
    failure = {};
    // Closed by the exec: the child writes into it only when it gives up before the program starts.
    int start_pipe[2];
    if (::pipe2(start_pipe, O_CLOEXEC) != 0) {
        failure.error = errno;
        return 0;
    }

    pid_t child = ::fork();
    if (child < 0) {
        failure.error = errno;
        ::close(start_pipe[0]);
        ::close(start_pipe[1]);
        return 0;
    }
    if (child == 0) {
        ::setsid();  // detached: the game outlives the launcher
        if (lock >= 0 && !takeLockInChild(lock)) {
            tellParent(start_pipe[1], kLockBusy, EWOULDBLOCK);
            ::_exit(start.exit_cannot_start);
        }
        const int fd = openLogInChild(log);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            // When the launcher had 1 or 2 closed, the log itself may have received that number,
            // and closing it would take the program's output away.
            if (fd > 2) ::close(fd);
        }
        // Comes after the log is opened, so a relative log path is resolved in the launcher's
        // folder, but a relative program path in the working folder.
        if (::chdir(workdir) != 0) {
            tellParent(start_pipe[1], kNoFolder, errno);
            ::_exit(start.exit_no_folder);
        }
        ::execve(argv[0], argv.data(), envp.data());
        tellParent(start_pipe[1], kCannotExecute, errno);
        ::_exit(start.exit_cannot_start);
    }
    ::close(start_pipe[1]);
    char said[1 + sizeof(int)] = {};
    size_t got = 0;
    // Waits until the child either reports or executes. The launcher's own write end had to be
    // closed first, or the end of the pipe would never come.
    while (got < sizeof said) {
        const ssize_t n = ::read(start_pipe[0], said + got, sizeof said - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(start_pipe[0]);
    if (got == 0) return child;  // the exec closed the pipe: the program runs
    // The child is on its way out, so it is reaped here and leaves no zombie; the caller gets 0
    // and has nothing to poll.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    failure.step = said[0] == kNoFolder ? StartStep::folder : said[0] == kLockBusy ? StartStep::lock : StartStep::program;
    // Copied only from a complete message; after a partial one the error stays 0.
    if (got == sizeof said) std::memcpy(&failure.error, said + 1, sizeof failure.error);
    return 0;
}

namespace {

bool crashSignal(int signal) {
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE || signal == SIGABRT;
}

std::string signalName(int signal) {
    // The C library gives the name without its prefix, such as SEGV, and null for a number it has
    // no name for, which becomes an empty string.
    const char* name = ::sigabbrev_np(signal);
    return name != nullptr ? std::string("SIG") + name : std::string();
}

}  // namespace

ChildState pollChild(std::int64_t child, ChildEnd* end) {
    int st = 0;
    // A finished child is reaped by this call, so its ending is told only once: asking again about
    // the same pid normally gives not_ours. Callers have to keep the first answer.
    const pid_t result = ::waitpid(static_cast<pid_t>(child), &st, WNOHANG);
    if (result == 0) return ChildState::running;
    if (result < 0 && errno == ECHILD) return ChildState::not_ours;
    if (end != nullptr) {
        end->how = result > 0 ? describeEnding(st) : "desconhecido";
        end->crash = result > 0 ? describeCrash(st) : "";
    }
    // An error (the child reaped elsewhere) reads as a plain end.
    if (result > 0 && WIFSIGNALED(st) && crashSignal(WTERMSIG(st))) return ChildState::crashed;
    return result > 0 && WIFEXITED(st) && WEXITSTATUS(st) != 0 ? ChildState::failed : ChildState::ended;
}

std::string describeCrash(int wait_status) {
    if (!WIFSIGNALED(wait_status) || !crashSignal(WTERMSIG(wait_status))) return {};
    return "sinal " + std::to_string(WTERMSIG(wait_status)) + ", " + signalName(WTERMSIG(wait_status));
}

std::string describeEnding(int wait_status) {
    if (WIFEXITED(wait_status)) return "c\u00f3digo " + std::to_string(WEXITSTATUS(wait_status));
    if (WIFSIGNALED(wait_status)) {
        std::string text = "sinal " + std::to_string(WTERMSIG(wait_status));
        if (const std::string name = signalName(WTERMSIG(wait_status)); !name.empty()) text += " (" + name + ")";
        return text;
    }
    return "desconhecido";
}

int runDetached(const std::string& path, const std::vector<std::string>& arguments, int wait_ms) {
    std::vector<char*> argv;
    // execv does not write to the strings; the cast only satisfies its signature. The list is
    // passed as it is, so its first entry becomes the program's argv[0] and the caller must supply
    // it.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return 127;
    if (child == 0) {
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        int st = 0;
        const pid_t done = ::waitpid(child, &st, WNOHANG);
        // A death by signal is folded into the exit code as shells do: SIGKILL, 9, gives 137.
        if (done == child) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
        if (done < 0) return 127;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

bool executableFile(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool programFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char start[4] = {};
    // readAt refuses a short file, so one of two or three bytes gets a second try with 2 bytes,
    // enough to recognise a script's opening.
    const bool read = readAt(fd, start, sizeof start, 0) || readAt(fd, start, 2, 0);
    ::close(fd);
    return read && ((start[0] == 0x7f && start[1] == 'E' && start[2] == 'L' && start[3] == 'F') ||
                    (start[0] == '#' && start[1] == '!'));
}

fs::path runtimeFolder() {
    fs::path base;
    // Relative values are passed over, as the XDG rules ask, and the next candidate is tried.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        base = runtime;
    } else if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/') {
        base = cache;
    } else if (const std::string home = homeFolder(); !home.empty()) {
        base = fromUtf8(home) / ".cache";
    } else {
        return {};
    }
    // Apart from the build cache, which sits in the user's cache folder as velmora-launcher.
    const fs::path folder = base / "velmora-quenth";
    // The error is not looked at: the lstat check below decides, whether the folder was just made,
    // was there before or could not be made.
    std::error_code ec;
    fs::create_directories(folder, ec);
    struct stat info {};
    // Only a folder of this user's own: another's could hand over or hide the lock.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return {};
    return folder;
}

void askToEnd(std::int64_t child) {
    // kill gives 0 and negative numbers a wider meaning, the caller's group or every process it
    // may signal, so such values must not get through.
    if (child > 1) ::kill(static_cast<pid_t>(child), SIGTERM);
}

void endGroup(std::int64_t group) {
    // A group of 1 would turn into kill(-1), which reaches every process the user may signal, and
    // 0 would mean the launcher's own group.
    if (group <= 1) return;
    // Right after the fork the child may not have its own group yet.
    if (::kill(static_cast<pid_t>(-group), SIGKILL) != 0 && errno == ESRCH) ::kill(static_cast<pid_t>(group), SIGKILL);
}

bool replaceContent(int fd, const std::string& text) {
    // pwrite starts at offset 0 wherever the descriptor stands. On a false result the old content
    // may already be gone.
    return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

CommandEnd runShellCommand(const std::string& command, const fs::path& folder) {
    // Prepared before the fork: the child may only make async-signal-safe calls.
    const std::string where = toUtf8(folder);
    CommandEnd end;
    const pid_t child = ::fork();
    if (child < 0) return end;
    if (child == 0) {
        // The folder is changed in the child alone; 126 reaches the caller as exit_code.
        if (::chdir(where.c_str()) != 0) ::_exit(126);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        // Any failure but an interruption leaves ran false, since the command's ending cannot be
        // known.
        if (errno != EINTR) return end;
    }
    end.ran = true;
    if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
        end.signal_name = signalName(end.signal);
    } else if (WIFEXITED(status)) {
        end.exit_code = WEXITSTATUS(status);
    }
    return end;
}

std::string kernelDescription() {
    utsname names{};
    if (uname(&names) != 0) return {};
    return std::string(names.sysname) + " " + names.release + " " + names.machine;
}

std::string machineName() {
    utsname names{};
    return uname(&names) == 0 ? names.machine : "";
}

std::vector<std::string> userNames() {
    std::vector<std::string> names;
    auto add = [&names](std::string name) {
        while (!name.empty() && name.back() == ' ') name.pop_back();
        // Order of arrival is kept and repeats are dropped: with USER, LOGNAME and the account all
        // saying player, the list holds it once.
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    };
    for (const char* variable : {"USER", "LOGNAME"})
        if (const char* value = std::getenv(variable)) add(value);
    passwd entry{};
    passwd* found = nullptr;
    // The strings that entry points to live in this buffer, so it must outlast their use. If it is
    // too small the lookup fails and only the environment's names remain.
    std::vector<char> buffer(16384);
    if (getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        if (found->pw_name != nullptr) add(found->pw_name);
        if (found->pw_gecos != nullptr) {
            const std::string comment = found->pw_gecos;
            // Without a comma find gives npos and the whole comment is taken; with one, "Full
            // Name,Room 4" yields "Full Name".
            add(comment.substr(0, comment.find(',')));  // the full name, before room and phone
        }
    }
    return names;
}

std::string hostName() {
    char host[256] = {};
    // The last byte is held back and stays zero, because a name cut short may come without its
    // terminator.
    return ::gethostname(host, sizeof host - 1) == 0 ? host : "";
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    // A string must not be built from a null pointer, so an unset HOME becomes the empty string
    // that runtimeFolder tests for.
    return home != nullptr ? home : "";
}

}  // namespace launcher
