// Starting the runner as a child process, following it and stopping it.
#include "launcher/app.h"
#include "launcher/file_io.h"
#include "launcher/game_lock.h"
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
// launcher opened later still knows it runs, and ENCERRAR knows whom to end.
constexpr const char* kGameLock = "ps2recomp/logs/game.lock";
// How long a game may take to end on SIGTERM before it is killed.
constexpr auto kStopGrace = std::chrono::seconds(3);
// What the game's process says through its start pipe when another game holds the lock.
constexpr char kLockBusy = 'L';

bool groupAlive(std::int64_t group) {
    return group > 1 && (::kill(static_cast<pid_t>(-group), 0) == 0 || errno == EPERM);
}

void signalGroup(std::int64_t group, int signal) {
    // Right after the fork the child may not have its own group yet.
    if (::kill(static_cast<pid_t>(-group), signal) != 0 && errno == ESRCH) ::kill(static_cast<pid_t>(group), signal);
}

// Decimal digits and a line end, without allocating: the child may only make async-signal-safe calls.
size_t formatDecimal(long value, char (&text)[24]) {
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

// In the game's process, before the runner is executed: locks the lock file
// on a descriptor the runner inherits. The file is opened anew through the
// launcher's descriptor, so the lock belongs to the game's open file alone and
// the launcher, which closes its copy, is never seen holding it. A launcher's
// shared probe may hold the file for an instant, so a few tries. The pid
// written is for people reading the file; no launcher acts on it.
bool takeLockInChild(int launcher_fd) {
    char own[32] = "/proc/self/fd/";
    size_t at = 14;
    char digits[24];
    const size_t n = formatDecimal(launcher_fd, digits) - 1;
    for (size_t i = 0; i < n; ++i) own[at++] = digits[i];
    own[at] = '\0';
    int fd = ::open(own, O_RDWR | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // Without /proc: the launcher's own open file, which it closes at once.
        fd = launcher_fd;
        ::fcntl(fd, F_SETFD, 0);
    }
    for (int attempt = 0; ::flock(fd, LOCK_EX | LOCK_NB) != 0; ++attempt) {
        if (attempt == 50) return false;
        const timespec pause{0, 10'000'000};
        ::nanosleep(&pause, nullptr);
    }
    char text[24];
    const size_t length = formatDecimal(::getpid(), text);
    [[maybe_unused]] const bool written =
        ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text, length, 0) == static_cast<ssize_t>(length);
    return true;
}

// The game's log: a regular file of its own, never through a link, never a
// FIFO or a device, never a file with a second name elsewhere. Truncated only
// once it is known to be that. -1 when it is not: the runner then keeps the
// launcher's own output.
int openLogInChild(const char* path) {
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

}  // namespace

fs::path App::gameLockPath() const { return fs::path(root) / kGameLock; }

bool App::gameAlive() {
    if (game_child != 0) {
        int st = 0;
        const pid_t result = ::waitpid(static_cast<pid_t>(game_child), &st, WNOHANG);
        if (result == 0) return true;
        // An error (the child reaped elsewhere) reads as a plain end.
        game_child_failed = result > 0 && WIFEXITED(st) && WEXITSTATUS(st) != 0;
        game_child = 0;
        pid = 0;
    }
    // Whatever still holds the lock is the game: children it left running, or
    // the game of an earlier launcher. It runs until they are gone.
    if (gameLockHeld(gameLockPath())) {
        if (pid == 0) adoptRunningGame();
        if (pid != 0) return true;
    }
    status = game_child_failed ? "O jogo terminou com erro (veja o log)" : "O jogo foi encerrado";
    last_run_failed = game_child_failed;
    game_child_failed = false;
    pid = 0;
    return false;
}

void App::adoptRunningGame() {
    const fs::path lock = gameLockPath();
    if (!gameLockHeld(lock)) return;
    const bool was_running = pid != 0;
    // The holders this launcher may look at; one it may not (another user's) still counts.
    const std::vector<pid_t> holders = gameLockHolders(lock);
    pid = holders.empty() ? -1 : holders.front();
    if (!was_running && !stopping) status = "Jogo em execu\u00e7\u00e3o";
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
    // A safe start leaves launcher.ini as it is; the key map is the game's input and is written as usual.
    if (safe)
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

    // Without a lock no later launcher would know the game runs, nor whom ENCERRAR ends.
    std::string lock_problem;
    const int lock = openGameLock(gameLockPath(), lock_problem);
    if (lock < 0) {
        status = std::string("O jogo n\u00e3o foi iniciado: n\u00e3o foi poss\u00edvel usar ") + kGameLock + " (" +
                 lock_problem + ")";
        return false;
    }

    // Everything the child needs is prepared here: after fork() only
    // async-signal-safe calls are allowed (the launcher has other threads).
    std::vector<std::string> env_strings = childEnvironment(safe ? buildSafeEnv() : buildEnv());
    std::vector<char*> envp = pointers(env_strings);
    std::vector<std::string> arg_strings = {runner, elf};
    std::vector<char*> argv = pointers(arg_strings);
    const std::string log = logPath();
    const std::string workdir = root;
    // Closed by the exec: the child writes into it only when it gives up before the runner starts.
    int start_pipe[2];
    if (::pipe2(start_pipe, O_CLOEXEC) != 0) {
        ::close(lock);
        status = "fork falhou";
        return false;
    }

    pid_t child = ::fork();
    if (child < 0) {
        ::close(lock);
        ::close(start_pipe[0]);
        ::close(start_pipe[1]);
        status = "fork falhou";
        return false;
    }
    if (child == 0) {
        ::setsid();  // detached: the game outlives the launcher
        if (!takeLockInChild(lock)) {
            [[maybe_unused]] const ssize_t said = ::write(start_pipe[1], &kLockBusy, 1);
            ::_exit(contract::kExitCannotExecute);
        }
        const int fd = openLogInChild(log.c_str());
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            if (fd > 2) ::close(fd);
        }
        if (::chdir(workdir.c_str()) != 0) ::_exit(contract::kExitNoProjectFolder);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(contract::kExitCannotExecute);
    }
    ::close(lock);
    ::close(start_pipe[1]);
    char said = 0;
    ssize_t n = 0;
    do n = ::read(start_pipe[0], &said, 1);
    while (n < 0 && errno == EINTR);
    ::close(start_pipe[0]);
    if (n == 1) {
        // Another game took the lock first: this one never ran.
        ::waitpid(child, nullptr, 0);
        adoptRunningGame();
        if (pid != 0) return true;
        status = "O jogo j\u00e1 est\u00e1 em execu\u00e7\u00e3o";
        return false;
    }
    pid = child;
    game_child = child;
    game_child_failed = false;
    last_run_failed = false;
    stopping = false;
    status = safe ? "Jogo em execu\u00e7\u00e3o sem mods" : "Jogo em execu\u00e7\u00e3o";
    return true;
}

bool App::running() {
    finishStop(false);
    // A game started elsewhere (another launcher, a terminal) shows as running too, so ENCERRAR is offered.
    if (pid == 0) adoptRunningGame();
    return pid != 0 && gameAlive();
}

// The game's own process group while this launcher's child is unreaped (its
// pid cannot be reused until then), and everything that holds the game's lock.
void App::signalGame(int signal) {
    if (game_child != 0) signalGroup(game_child, signal);
    signalGameLockHolders(gameLockPath(), signal);
}

bool App::gameStillThere() const {
    return (game_child != 0 && groupAlive(game_child)) || gameLockHeld(gameLockPath());
}

void App::stop() {
    if (pid == 0 || !gameAlive()) return;
    if (stopping) {
        // Asked again while it ignores the first request: end it now.
        signalGame(SIGKILL);
        stopping = false;
        return;
    }
    // The whole group and every process holding the lock: the game's own
    // children end with it, even those it started in sessions of their own.
    signalGame(SIGTERM);
    stopping = true;
    stop_deadline = std::chrono::steady_clock::now() + kStopGrace;
    status = "Encerrando o jogo\u2026";
}

void App::finishStop(bool wait) {
    if (!stopping) return;
    while (wait && gameStillThere() && std::chrono::steady_clock::now() < stop_deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!gameStillThere()) {
        stopping = false;
    } else if (std::chrono::steady_clock::now() >= stop_deadline) {
        signalGame(SIGKILL);  // it ignored SIGTERM: end it for good
        stopping = false;
    }
}

}  // namespace launcher
