// Starting the runner as a child process, following it and stopping it.
#include "launcher/app.h"
#include "launcher/file_io.h"
#include "launcher/runner_contract.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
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

}  // namespace

bool App::gameAlive() {
    int st = 0;
    const pid_t result = ::waitpid(static_cast<pid_t>(pid), &st, WNOHANG);
    if (result == 0) return true;
    // An error (the child reaped elsewhere) reads as a plain end.
    const bool failed = result > 0 && WIFEXITED(st) && WEXITSTATUS(st) != 0;
    status = failed ? "O jogo terminou com erro (veja o log)" : "O jogo foi encerrado";
    last_run_failed = failed;
    pid = 0;
    return false;
}

bool App::launch() { return startGame(false); }

bool App::launchSafe() { return startGame(true); }

bool App::startGame(bool safe) {
    if (pid != 0 && gameAlive()) return true;
    if (!runnerExists()) {
        status = "Runtime n\u00e3o encontrado. Compile o runtime primeiro (ps2recomp/rebuild_ee.sh).";
        return false;
    }
    if (extracting) {
        status = "Aguarde: extraindo o disco";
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
        status = "fork falhou";
        return false;
    }
    if (child == 0) {
        ::setsid();  // detached: the game outlives the launcher
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            if (fd > 2) ::close(fd);
        }
        if (::chdir(workdir.c_str()) != 0) ::_exit(contract::kExitNoProjectFolder);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(contract::kExitCannotExecute);
    }
    pid = child;
    last_run_failed = false;
    status = safe ? "Jogo em execu\u00e7\u00e3o sem mods" : "Jogo em execu\u00e7\u00e3o";
    return true;
}

bool App::running() { return pid != 0 && gameAlive(); }

void App::stop() {
    if (pid != 0 && gameAlive()) ::kill(static_cast<pid_t>(pid), SIGTERM);  // the game only, not its process group
}

}  // namespace launcher
