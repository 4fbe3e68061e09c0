// Starting the runner as a child process, following it and stopping it.
#include "launcher/app.h"
#include "launcher/file_io.h"
#include "launcher/launcher_log.h"
#include "launcher/platform/platform.h"
#include "launcher/runner_contract.h"
#include "launcher/utf8_path.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace launcher {

namespace {

// The game holds an exclusive lock on this file from its start until its last
// process ends (the lock is inherited across exec and by its children), so a
// launcher opened later still knows it runs, and ENCERRAR knows whom to end:
// whatever holds the lock, as the system reports it, never a pid from the file.
constexpr const char* kGameLock = "ps2recomp/logs/game.lock";
// How long a game may take to end on SIGTERM before it is killed.
constexpr auto kStopGrace = std::chrono::seconds(3);

// The folders the game writes into, and its executable, copied from the
// extracted disc on a first start. Empty, or the status that says what is missing.
std::string prepareGameFiles(const fs::path& project, const fs::path& log, const fs::path& disc) {
    std::error_code ec;
    const fs::path dumps = project / contract::kGsDumpDir;
    fs::create_directories(dumps, ec);
    fs::remove(dumps / contract::kGsDumpRequest, ec);
    fs::create_directories(log.parent_path(), ec);

    const fs::path elf = project / contract::kBootExecutable;
    if (!pathExists(elf)) {
        fs::create_directories(elf.parent_path(), ec);
        const fs::path source = disc / contract::kBootFileName;
        if (pathExists(source)) fs::copy_file(source, elf, fs::copy_options::none, ec);
    }
    if (!pathExists(elf)) return "ELF não encontrado: " + toUtf8(elf);
    return {};
}

}  // namespace

fs::path App::gameLockPath() const { return fromUtf8(root) / kGameLock; }

bool App::gameAlive() {
    if (game_child != 0) {
        std::string ending;
        const ChildState state = pollChild(game_child, &ending);
        if (state == ChildState::running) return true;
        game_child_failed = state == ChildState::failed;
        logGameEnding(root, ending);
        game_child = 0;
        game_child_ended = true;
        pid = 0;
    }
    // Whatever still holds the lock is the game: children it left running, or
    // the game of an earlier launcher. It runs until they are gone.
    if (lockHeld(gameLockPath())) {
        if (pid == 0) adoptRunningGame();
        if (pid != 0) return true;
    }
    // A game this launcher did not start ends without an exit code it could know.
    if (!game_child_ended) logGameEnding(root, "c\u00f3digo desconhecido (iniciado por outro launcher)");
    status = game_child_failed ? "O jogo terminou com erro (veja o log)" : "O jogo foi encerrado";
    last_run_failed = game_child_failed;
    game_child_failed = false;
    game_child_ended = false;
    pid = 0;
    return false;
}

void App::adoptRunningGame() {
    const fs::path lock = gameLockPath();
    if (!lockHeld(lock)) return;
    const bool was_running = pid != 0;
    // The holders this launcher may look at; one it may not (another user's) still counts.
    const std::vector<std::int64_t> holders = lockHolders(lock);
    pid = holders.empty() ? -1 : holders.front();
    if (!was_running && !stopping) status = "Jogo em execu\u00e7\u00e3o";
}

bool App::launch() { return startGame(false); }

bool App::launchSafe() { return startGame(true); }

bool App::startGame(bool safe) {
    if (pid == 0) adoptRunningGame();
    if (pid != 0 && gameAlive()) return true;
    if (!readyToStart()) return false;
    // A safe start leaves launcher.ini as it is, and so does one whose launcher.ini
    // could not be read; the key map is the game's input and gets the current bindings.
    if (safe || settings_unreadable)
        writeKeymap();
    else
        save();
    if (std::string problem = prepareGameFiles(fromUtf8(root), fromUtf8(logPath()), fromUtf8(discDir()));
        !problem.empty()) {
        status = std::move(problem);
        return false;
    }
    // Without a lock no later launcher would know the game runs, nor whom ENCERRAR ends.
    FileDescriptor lock(openLockFile(gameLockPath(), true));
    if (!lock.valid()) {
        const int lock_error = lastSystemError();
        status = std::string("O jogo n\u00e3o foi iniciado: n\u00e3o foi poss\u00edvel usar ") + kGameLock + " (" +
                 lockFileProblem(gameLockPath(), lock_error) + ")";
        return false;
    }
    return spawnGame(safe, lock);
}

bool App::readyToStart() {
    if (!runnerExists()) {
        status = contract::kRuntimeMissing;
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
    if (discReady()) return true;
    if (inspectIso(settings.iso).exists) {
        // Whether the worker started, not whether it still runs: a bad image fails
        // within moments. One that could not even start has published why.
        status = startExtract()
                     ? std::string("Extraindo o disco para ") + contract::kDiscDir + " (s\u00f3 na primeira vez)\u2026"
                     : "A extra\u00e7\u00e3o falhou: " + extractError();
    } else if (!settings.iso.empty()) {
        status = "ISO n\u00e3o encontrada: " + settings.iso;
    } else {
        status = "Escolha a ISO do jogo (ela \u00e9 extra\u00edda uma vez; depois n\u00e3o \u00e9 mais necess\u00e1ria)";
    }
    return false;
}

bool App::spawnGame(bool safe, FileDescriptor& lock) {
    ChildStart start;
    start.arguments = {runnerPath(), toUtf8(fromUtf8(root) / contract::kBootExecutable)};
    start.environment = safe ? buildSafeEnv() : buildEnv();
    start.log = logPath();
    start.working_dir = root;
    start.lock_file = lock.get();
    start.exit_no_folder = contract::kExitNoProjectFolder;
    start.exit_cannot_start = contract::kExitCannotExecute;
    const std::int64_t child = startChild(start);
    lock.close();
    if (child == 0) {
        status = "fork falhou";
        return false;
    }
    if (child < 0) {
        // Another game took the lock first: this one never ran.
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
void App::signalGame(bool force) {
    if (game_child != 0) endGroup(game_child, force);
    endLockHolders(gameLockPath(), force);
}

bool App::gameStillThere() const {
    return (game_child != 0 && groupAlive(game_child)) || lockHeld(gameLockPath());
}

void App::stop() {
    if (pid == 0 || !gameAlive()) return;
    if (stopping) {
        // Asked again while it ignores the first request: end it now.
        signalGame(true);
        stopping = false;
        return;
    }
    // The whole group and every process holding the lock: the game's own
    // children end with it, even those it started in sessions of their own.
    signalGame(false);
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
        signalGame(true);  // it ignored SIGTERM: end it for good
        stopping = false;
    }
}

}  // namespace launcher
