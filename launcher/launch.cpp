// Starting the runner as a child process, following it and stopping it.
#include "launcher/app.h"
#include "launcher/file_io.h"
#include "launcher/launcher_log.h"
#include "launcher/platform/platform.h"
#include "launcher/project.h"
#include "launcher/runner_contract.h"
#include "launcher/utf8_path.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace launcher {

namespace {

// The game holds an exclusive lock on this file from its start until its last
// process ends (the lock is inherited across exec and by its children), so a
// launcher opened later still knows it runs. The runner writes its pid into
// it; a process is taken as the runner only while it holds the lock too.
constexpr const char* kGameLock = "ps2recomp/logs/game.lock";
// How long ENCERRAR waits for the runner before it offers to end the game for good:
// the runner saves on SIGTERM, and a save can take several seconds.
constexpr auto kForceAfter = std::chrono::seconds(10);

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
    if (!pathExists(elf)) return "ELF n\u00e3o encontrado: " + toUtf8(elf);
    return {};
}

// A folder the player may not write (a project installed by root, a read-only
// disc): the lock moves to the runtime folder. Links and FIFOs are still refused.
bool cannotWrite(int error) { return error == EACCES || error == EPERM || error == EROFS || error == ENOENT; }

// The error of the first level of the folder that could not be made (0 when
// it is there): "permission denied" says more than "no such folder".
int folderError(const fs::path& folder) {
    std::vector<fs::path> missing;
    for (fs::path level = folder; !pathExists(level) && level != level.parent_path(); level = level.parent_path())
        missing.push_back(level);
    for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
        if (makeFolder(*level)) continue;
        const int error = lastSystemError();
        if (!pathExists(*level)) return error;
    }
    return 0;
}

}  // namespace

fs::path App::projectGameLock() const { return fromUtf8(root) / kGameLock; }

fs::path App::runtimeGameLock() const { return projectRuntimeFile(runtime_folder_, root, "game"); }

fs::path App::heldGameLock() const {
    for (const fs::path& lock : {projectGameLock(), runtimeGameLock()})
        if (!lock.empty() && lockHeld(lock)) return lock;
    return {};
}

void App::recordEnding(const std::string& how, const std::string& crash, bool failed) {
    logGameEnding(root, how);
    game_child = 0;
    pid = 0;
    stopping = false;
    last_run_crashed = !crash.empty();
    last_run_failed = failed || last_run_crashed;
    say(Subject::game, last_run_crashed ? "O jogo travou (" + crash + ") \u2014 veja o log"
                       : failed         ? "O jogo terminou com erro (veja o log)"
                                        : "O jogo foi encerrado");
    game_start = {};
    leftovers_asked = false;
    refreshLeftovers(heldGameLock());
}

bool App::runnerAlive() {
    if (pid == 0) return false;
    if (game_child != 0) {
        ChildEnd end;
        const ChildState state = pollChild(game_child, &end);
        if (state == ChildState::running) return true;
        if (state != ChildState::not_ours) {
            recordEnding(end.how, end.crash, state == ChildState::failed);
            return false;
        }
    }
    // A game this launcher did not start: it runs while its runner holds the lock
    // (while the lock is held at all, when its holders cannot be looked at).
    const fs::path lock = heldGameLock();
    if (!lock.empty() && (pid < 0 || processHoldsLock(pid, lock))) return true;
    recordEnding("c\u00f3digo desconhecido (iniciado por outro launcher)", "", false);
    return false;
}

void App::refreshLeftovers(const fs::path& lock) {
    if (lock.empty()) {
        leftovers.clear();
        leftovers_asked = false;
        return;
    }
    // Looking through every process is not for every frame: the list is read
    // again only when one of those listed has let go of the lock.
    const bool stale = leftovers.empty() || std::any_of(leftovers.begin(), leftovers.end(), [&](const Leftover& l) {
                           return !processHoldsLock(l.pid, lock);
                       });
    if (!stale) return;
    leftovers.clear();
    for (std::int64_t holder : lockHolders(lock)) leftovers.push_back({holder, processName(holder)});
}

void App::adoptRunningGame() {
    if (pid != 0) return;
    const fs::path lock = heldGameLock();
    if (lock.empty()) {
        refreshLeftovers(lock);
        return;
    }
    if (const std::int64_t runner = lockedRunner(lock); runner != 0) {
        pid = runner;
        leftovers.clear();
        say(Subject::game, "Jogo em execu\u00e7\u00e3o");
        return;
    }
    refreshLeftovers(lock);
    // Held, but by no process this launcher may look at: another user's game.
    if (leftovers.empty()) {
        pid = -1;
        say(Subject::game, "Jogo em execu\u00e7\u00e3o");
    }
}

std::string App::runnerProblem() const {
    // Asked by every frame: the file is opened and read again only when its
    // stamp (content, mode or owner) changed since the last look.
    const std::string runner = runnerPath();
    const FileStamp stamp = fileStamp(fromUtf8(runner));
    if (!stamp.exists) return {};
    if (stamp == runner_looked_at_) return runner_problem_;
    runner_looked_at_ = stamp;
    runner_problem_ = !executableFile(runner) ? "sem permiss\u00e3o de execu\u00e7\u00e3o"
                      : !programFile(runner)  ? "n\u00e3o \u00e9 um programa deste sistema"
                                              : "";
    return runner_problem_;
}

bool App::launch() { return startGame(false); }

bool App::launchSafe() { return startGame(true); }

bool App::startGame(bool safe) {
    if (running()) return true;
    if (!leftovers.empty()) {
        say(Subject::game, "Aguarde: o jogo anterior deixou um processo aberto: " + leftovers.front().name + " (" +
                               std::to_string(leftovers.front().pid) + ")");
        return false;
    }
    if (!readyToStart()) return false;
    // A safe start leaves launcher.ini as it is, and so does one whose launcher.ini
    // could not be read; the key map is the game's input and gets the current bindings.
    if (safe || settings_unreadable)
        writeKeymap();
    else
        save();
    if (std::string problem = prepareGameFiles(fromUtf8(root), fromUtf8(logPath()), fromUtf8(discDir()));
        !problem.empty()) {
        say(Subject::game, std::move(problem));
        return false;
    }
    // Without a lock no later launcher would know the game runs.
    game_logs_problem.clear();
    FileDescriptor lock(openLockFile(projectGameLock(), true));
    fs::path lock_path = projectGameLock();
    int lock_error = lock.valid() ? 0 : lastSystemError();
    if (lock_error == ENOENT) {
        if (const int error = folderError(lock_path.parent_path()); error != 0) lock_error = error;
    }
    if (!lock.valid() && cannotWrite(lock_error) && !runtimeGameLock().empty()) {
        // The game still plays; only its log has nowhere to go but the launcher's own output.
        game_logs_problem = std::string("Os logs do jogo n\u00e3o podem ser gravados em ps2recomp/logs (") +
                            systemReason(lock_error) + "): a sa\u00edda do jogo vai para a do launcher";
        lock_path = runtimeGameLock();
        lock = FileDescriptor(openLockFile(lock_path, true));
        lock_error = lock.valid() ? 0 : lastSystemError();
    }
    if (!lock.valid()) {
        const std::string shown = lock_path == projectGameLock() ? std::string(kGameLock) : toUtf8(lock_path);
        say(Subject::game, "O jogo n\u00e3o foi iniciado: n\u00e3o foi poss\u00edvel usar " + shown + " (" +
                               lockFileProblem(lock_path, lock_error) + ")");
        return false;
    }
    return spawnGame(safe, lock);
}

bool App::readyToStart() {
    if (!runnerExists()) {
        say(Subject::engine, contract::kRuntimeMissing);
        return false;
    }
    if (const std::string problem = runnerProblem(); !problem.empty()) {
        say(Subject::engine, "O jogo n\u00e3o foi iniciado: o motor do jogo est\u00e1 " + problem + " (" + contract::kRunner + ")");
        return false;
    }
    if (extracting) {
        say(Subject::extraction, "Aguarde: extraindo o disco");
        return false;
    }
    // A repair may be replacing files the game would read.
    if (verifying) {
        say(Subject::game, "Aguarde: verificando os arquivos do disco");
        return false;
    }
    if (discReady()) return true;
    if (imagePresent(settings.iso)) {
        // Whether the worker started, not whether it still runs: a bad image fails
        // within moments. One that could not even start has said why.
        if (startExtract())
            say(Subject::extraction,
                std::string("Extraindo o disco para ") + contract::kDiscDir + " (s\u00f3 na primeira vez)\u2026");
    } else if (!settings.iso.empty()) {
        say(Subject::image, "ISO n\u00e3o encontrada: " + settings.iso);
    } else {
        say(Subject::image, "Escolha a ISO do jogo (ela \u00e9 extra\u00edda uma vez; depois n\u00e3o \u00e9 mais necess\u00e1ria)");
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
    StartFailure failure;
    const std::int64_t child = startChild(start, failure);
    lock.close();
    if (child == 0) {
        switch (failure.step) {
        case StartStep::process:
            say(Subject::game, "fork falhou");
            break;
        case StartStep::lock:
            // Another game took the lock first: this one never ran.
            adoptRunningGame();
            if (pid != 0) return true;
            say(Subject::game, "O jogo j\u00e1 est\u00e1 em execu\u00e7\u00e3o");
            break;
        case StartStep::folder:
            logGameEnding(root, "c\u00f3digo " + std::to_string(contract::kExitNoProjectFolder));
            say(Subject::game, "O jogo n\u00e3o foi iniciado: a pasta do projeto n\u00e3o p\u00f4de ser aberta: " +
                                   systemReason(failure.error));
            break;
        case StartStep::program:
            logGameEnding(root, "c\u00f3digo " + std::to_string(contract::kExitCannotExecute));
            say(Subject::game, "O jogo n\u00e3o foi iniciado: o motor do jogo n\u00e3o p\u00f4de ser executado: " +
                                   systemReason(failure.error));
            break;
        }
        return false;
    }
    pid = child;
    game_child = child;
    game_start = {true, safe, settings,
                  static_cast<int>(std::count_if(mods.begin(), mods.end(), [](const Mod& m) { return m.enabled; }))};
    last_run_failed = false;
    last_run_crashed = false;
    stopping = false;
    say(Subject::game, safe ? "Jogo em execu\u00e7\u00e3o sem mods" : "Jogo em execu\u00e7\u00e3o");
    return true;
}

bool App::running() {
    if (pid == 0) adoptRunningGame();
    return pid != 0 && runnerAlive();
}

void App::stop() {
    // Asked once: a runner that takes a second SIGTERM as "quit now" would quit mid-save.
    if (pid <= 0 || stopping || !runnerAlive()) return;
    if (game_child != 0)
        askToEnd(game_child);
    else
        endLockHolder(heldGameLock(), pid, Ending::ask);
    stopping = true;
    stop_asked_at = std::chrono::steady_clock::now();
    say(Subject::game, "Encerrando o jogo\u2026");
}

bool App::forceOffered() const {
    return stopping && pid > 0 && std::chrono::steady_clock::now() - stop_asked_at >= kForceAfter;
}

void App::forceStop() {
    if (pid <= 0 || !runnerAlive()) return;
    // This launcher's child is unreaped, so its group's id cannot have been reused.
    if (game_child != 0)
        endGroup(game_child);
    else
        endLockHolder(heldGameLock(), pid, Ending::group);
}

void App::endLeftovers() {
    const fs::path lock = heldGameLock();
    for (const Leftover& leftover : leftovers)
        endLockHolder(lock, leftover.pid, leftovers_asked ? Ending::process : Ending::ask);
    leftovers_asked = true;
}

}  // namespace launcher
