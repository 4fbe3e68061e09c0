// Starting the runner as a child process, following it and stopping it.
#include "launcher/app.h"
#include "launcher/file_io.h"
#include "launcher/runner_contract.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace launcher {

namespace {

// The launcher's own environment with the runner's pairs set in order,
// replacing same-named entries, as "NAME=value" strings.
std::vector<std::string> childEnvironment(const EnvList& pairs) {
    std::vector<std::string> entries;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) entries.emplace_back(*e);
    for (const auto& [name, value] : pairs) {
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
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// The game holds an exclusive lock on this file from its start until its last
// process ends (the lock is inherited across exec and by its children), so a
// launcher opened later still knows it runs. The file holds the game's pid,
// which is also its process group: it runs in a session of its own.
constexpr const char* kGameLock = "ps2recomp/logs/game.lock";
// How long a game may take to end on SIGTERM before its group is killed.
constexpr auto kStopGrace = std::chrono::seconds(3);

int openLockFile(const fs::path& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

bool groupAlive(std::int64_t group) {
    return group > 1 && (::kill(static_cast<pid_t>(-group), 0) == 0 || errno == EPERM);
}

// The pid of the game that holds the lock: 0 when no game holds it, -1 when
// one does but the file names no live process group (it is being started).
std::int64_t lockingGame(const fs::path& path) {
    const int fd = openLockFile(path, O_RDONLY);
    if (fd < 0) return 0;
    std::int64_t result = 0;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        char text[32] = {};
        const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        const long long read_pid = n > 0 ? std::strtoll(text, nullptr, 10) : 0;
        result = groupAlive(read_pid) ? read_pid : -1;
    }
    ::close(fd);
    return result;
}

void signalGroup(std::int64_t group, int signal) {
    // Right after the fork the child may not have its own group yet.
    if (::kill(static_cast<pid_t>(-group), signal) != 0 && errno == ESRCH) ::kill(static_cast<pid_t>(group), signal);
}

}  // namespace

bool App::gameAlive() {
    int st = 0;
    const pid_t result = ::waitpid(static_cast<pid_t>(pid), &st, WNOHANG);
    if (result == 0) return true;
    // Not this launcher's child (an earlier launcher started it): it runs as long as its lock is held.
    if (result < 0 && errno == ECHILD && lockingGame(fs::path(root) / kGameLock) != 0) return true;
    // An error (the child reaped elsewhere) reads as a plain end.
    const bool failed = result > 0 && WIFEXITED(st) && WEXITSTATUS(st) != 0;
    status = failed ? "O jogo terminou com erro (veja o log)" : "O jogo foi encerrado";
    last_run_failed = failed;
    pid = 0;
    return false;
}

void App::adoptRunningGame() {
    const std::int64_t game = lockingGame(fs::path(root) / kGameLock);
    if (game <= 0) return;
    pid = game;
    status = "Jogo em execu\u00e7\u00e3o";
}

bool App::launch() { return startGame(false); }

bool App::launchSafe() { return startGame(true); }

bool App::startGame(bool safe) {
    if (pid == 0) adoptRunningGame();
    if (pid != 0 && gameAlive()) return true;
    if (!runnerExists()) {
        status = "Runtime n\u00e3o encontrado. Compile o runtime primeiro (ps2recomp/rebuild_ee.sh).";
        return false;
    }
    if (extracting) {
        status = "Aguarde: extraindo o disco";
        return false;
    }
    // A repair may be replacing files the game would read.
    if (verifying) {
        status = "Aguarde: verificando os arquivos do disco";
        return false;
    }
    if (!discReady()) {
        if (inspectIso(settings.iso).exists) {
            startExtract();
            // A worker that could not even start has already published why.
            status = extracting ? "Extraindo o disco para recomp/disc (s\u00f3 na primeira vez)\u2026"
                                : "A extra\u00e7\u00e3o falhou: " + extractError();
        } else if (!settings.iso.empty()) {
            status = "ISO n\u00e3o encontrada: " + settings.iso;
        } else {
            status = "Escolha a ISO do jogo (ela \u00e9 extra\u00edda uma vez; depois n\u00e3o \u00e9 mais necess\u00e1ria)";
        }
        return false;
    }
    // A safe start leaves launcher.ini as it is, and so does one whose launcher.ini
    // could not be read; the key map is the game's input and gets the current bindings.
    if (safe || settings_unreadable)
        writeKeymap();
    else
        save();

    const fs::path project(root);
    std::error_code ec;
    const fs::path dumps = project / contract::kGsDumpDir;
    fs::create_directories(dumps, ec);
    fs::remove(dumps / contract::kGsDumpRequest, ec);
    fs::create_directories(fs::path(logPath()).parent_path(), ec);

    std::string runner = runnerPath();
    std::string elf = (project / contract::kBootExecutable).string();
    if (!pathExists(elf)) {
        fs::create_directories(fs::path(elf).parent_path(), ec);
        const fs::path source = fs::path(discDir()) / contract::kBootFileName;
        if (pathExists(source)) fs::copy_file(source, elf, fs::copy_options::none, ec);
    }
    if (!pathExists(elf)) {
        status = "ELF n\u00e3o encontrado: " + elf;
        return false;
    }

    // The lock is taken here and handed to the game; another launcher's game holds it already.
    // (A folder where the lock cannot be created gets a game without one.)
    const fs::path lock_path = project / kGameLock;
    const int lock = openLockFile(lock_path, O_RDWR | O_CREAT);
    for (int attempt = 0; lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) != 0; ++attempt) {
        adoptRunningGame();
        if (pid != 0 || attempt == 20) {
            ::close(lock);
            if (pid != 0) return true;
            status = "O jogo j\u00e1 est\u00e1 em execu\u00e7\u00e3o";
            return false;
        }
        // Another launcher looking at the lock, or a game being started: look again shortly.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Everything the child needs is prepared here: after fork() only
    // async-signal-safe calls are allowed (the launcher has other threads).
    std::vector<std::string> env_strings = childEnvironment(safe ? buildSafeEnv() : buildEnv());
    std::vector<char*> envp = pointers(env_strings);
    std::vector<std::string> arg_strings = {runner, elf};
    std::vector<char*> argv = pointers(arg_strings);
    const std::string log = logPath();
    const std::string workdir = root;

    pid_t child = ::fork();
    if (child < 0) {
        if (lock >= 0) ::close(lock);
        status = "fork falhou";
        return false;
    }
    if (child == 0) {
        ::setsid();  // detached: the game outlives the launcher
        if (lock >= 0) ::fcntl(lock, F_SETFD, 0);  // the game keeps the lock across exec
        // Without blocking: a FIFO in the log's place must not hold the start.
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY, 0644);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            if (fd > 2) ::close(fd);
        }
        if (::chdir(workdir.c_str()) != 0) ::_exit(contract::kExitNoProjectFolder);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(contract::kExitCannotExecute);
    }
    if (lock >= 0) {
        // Unwritten, the pid is known to this launcher only; the lock still guards the start.
        const std::string text = std::to_string(child) + "\n";
        [[maybe_unused]] const bool written =
            ::ftruncate(lock, 0) == 0 && ::pwrite(lock, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
        ::close(lock);
    }
    pid = child;
    last_run_failed = false;
    stop_group = 0;
    status = safe ? "Jogo em execu\u00e7\u00e3o sem mods" : "Jogo em execu\u00e7\u00e3o";
    return true;
}

bool App::running() {
    finishStop(false);
    return pid != 0 && gameAlive();
}

void App::stop() {
    if (pid == 0 || !gameAlive()) return;
    if (stop_group == pid) {
        // Asked again while it ignores the first request: end it now.
        signalGroup(pid, SIGKILL);
        stop_group = 0;
        return;
    }
    // The whole group: the game's own child processes end with it.
    signalGroup(pid, SIGTERM);
    stop_group = pid;
    stop_deadline = std::chrono::steady_clock::now() + kStopGrace;
    status = "Encerrando o jogo\u2026";
}

void App::finishStop(bool wait) {
    if (stop_group == 0) return;
    while (wait && groupAlive(stop_group) && std::chrono::steady_clock::now() < stop_deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!groupAlive(stop_group)) {
        stop_group = 0;
    } else if (std::chrono::steady_clock::now() >= stop_deadline) {
        signalGroup(stop_group, SIGKILL);  // it ignored SIGTERM: end it for good
        stop_group = 0;
    }
}

}  // namespace launcher
