// Starting the runner as a child process, following it and stopping it.
#include "launcher/app.h"
#include "launcher/file_io.h"
#include "launcher/launcher_log.h"
#include "launcher/platform/platform.h"
#include "launcher/runner_contract.h"

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace launcher {

namespace {

// The game holds an exclusive lock on this file from its start until its last
// process ends (the lock is inherited across exec and by its children), so a
// launcher opened later still knows it runs. The file holds the game's pid,
// which is also its process group: it runs in a session of its own.
constexpr const char* kGameLock = "ps2recomp/logs/game.lock";
// How long a game may take to end on SIGTERM before its group is killed.
constexpr auto kStopGrace = std::chrono::seconds(3);

// The pid of the game that holds the lock: 0 when no game holds it, -1 when
// one does but the file names no live process group (it is being started).
std::int64_t lockingGame(const fs::path& path) {
    const FileDescriptor fd(openLockFile(path, false));
    if (!fd.valid() || tryLock(fd.get(), false)) return 0;
    char text[32] = {};
    const long long read_pid = readSomeAt(fd.get(), text, sizeof text - 1, 0) > 0 ? std::strtoll(text, nullptr, 10) : 0;
    return groupAlive(read_pid) ? read_pid : -1;
}

}  // namespace

bool App::gameAlive() {
    std::string ending;
    const ChildState state = pollChild(pid, &ending);
    if (state == ChildState::running) return true;
    // Not this launcher's child (an earlier launcher started it): it runs as long as its lock is held.
    if (state == ChildState::not_ours && lockingGame(fs::path(root) / kGameLock) != 0) return true;
    const bool failed = state == ChildState::failed;
    logGameEnding(root, state == ChildState::not_ours ? "c\u00f3digo desconhecido (iniciado por outro launcher)" : ending);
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
            // A worker that could not even start has already published why; one
            // that started may have ended already (a file that is no disc).
            status = worker.joinable()
                         ? std::string("Extraindo o disco para ") + contract::kDiscDir + " (s\u00f3 na primeira vez)\u2026"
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

    // The lock is taken here and handed to the game; another launcher's game holds it already.
    // (A folder where the lock cannot be created gets a game without one.)
    const fs::path lock_path = project / kGameLock;
    FileDescriptor lock(openLockFile(lock_path, true));
    for (int attempt = 0; lock.valid() && !tryLock(lock.get(), true); ++attempt) {
        adoptRunningGame();
        if (pid != 0 || attempt == 20) {
            lock.close();
            if (pid != 0) return true;
            status = "O jogo j\u00e1 est\u00e1 em execu\u00e7\u00e3o";
            return false;
        }
        // Another launcher looking at the lock, or a game being started: look again shortly.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    ChildStart start;
    start.arguments = {runner, elf};
    start.environment = safe ? buildSafeEnv() : buildEnv();
    start.log = logPath();
    start.working_dir = root;
    start.inherited_lock = lock.get();
    start.exit_no_folder = contract::kExitNoProjectFolder;
    start.exit_cannot_start = contract::kExitCannotExecute;
    const std::int64_t child = startChild(start);
    if (child == 0) {
        status = "fork falhou";
        return false;
    }
    // Unwritten, the pid is known to this launcher only; the lock still guards the start.
    if (lock.valid()) replaceContent(lock.get(), std::to_string(child) + "\n");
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
        endGroup(pid, true);
        stop_group = 0;
        return;
    }
    // The whole group: the game's own child processes end with it.
    endGroup(pid, false);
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
        endGroup(stop_group, true);  // it ignored SIGTERM: end it for good
        stop_group = 0;
    }
}

}  // namespace launcher
