#include "launcher/app.h"
#include "launcher/launcher_log.h"
#include "launcher/settings_text.h"
#include "support/project.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <sstream>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

const char* const kEnded = "O jogo foi encerrado";
const char* const kFailed = "O jogo terminou com erro (veja o log)";
const char* const kStopping = "Encerrando o jogo\u2026";

// A stand-in runner: prints what it was given, then behaves as files in the project ask.
const char* const kStandIn = R"sh(#!/bin/sh
echo started >>runner-starts
echo "argc=$#"
for a in "$@"; do echo "arg=$a"; done
echo "cwd=$(pwd)"
if [ -e recomp/diagnostics/gs-dump/cena.request ]; then echo request=present; else echo request=absent; fi
env | sed 's/^/env=/'
[ -f runner-environ ] && cat /proc/$$/environ >"$(cat runner-environ)"
[ -f runner-sleep ] && sleep "$(cat runner-sleep)"
[ -f runner-touch ] && touch "$(cat runner-touch)"
[ -f runner-stubborn ] && trap '' TERM
# A runner that saves on SIGTERM, and dies at once on a second one (the default
# action, restored as it starts to save).
if [ -f runner-saves ]; then
  trap 'echo term >>terms; trap - TERM; sleep "$(cat runner-saves)"; echo complete >save; exit 0' TERM
  touch runner-ready
  while :; do sleep 0.05; done
fi
[ -f runner-crashes ] && kill -SEGV $$
# Children live while the file that asked for them is there (or until they are ended).
if [ -f runner-detach ]; then
  # Children in sessions of their own, still holding what the game inherited, left behind.
  setsid sh -c 'echo $$ >>children; while [ -e runner-detach ]; do sleep 0.05; done' &
  setsid sh -c 'echo $$ >>children; while [ -e runner-detach ]; do sleep 0.05; done' &
  exit 0
fi
if [ -f runner-children ]; then
  while [ -e runner-children ]; do sleep 0.05; done & echo $! >>children
  while [ -e runner-children ]; do sleep 0.05; done & echo $! >>children
  wait
fi
exit "$(cat runner-exit 2>/dev/null || echo 0)"
)sh";

class Launch : public ::testing::Test {
protected:
    void SetUp() override {
        runner = testing_support::writeRunner(tmp.path(), kStandIn);
        testing_support::writeReadyDisc(tmp.path());
        app = testing_support::startApp(tmp.path());
    }
    void TearDown() override {
        if (app->pid > 0) {
            kill(static_cast<pid_t>(-app->pid), SIGKILL);
            waitEnd();
        }
        // What a stopped runner left holding its lock (a shell's sleep) goes too.
        for (const launcher::App::Leftover& leftover : app->leftovers) kill(static_cast<pid_t>(leftover.pid), SIGKILL);
    }
    void waitEnd(launcher::App* model = nullptr) {
        if (model == nullptr) model = app.get();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (model->running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(model->pid, 0);
    }
    // The pids of the game's own children, once both have started.
    std::vector<pid_t> gameChildren() const {
        std::vector<pid_t> pids;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (pids.size() < 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::istringstream lines(readFile(tmp / "children"));
            pids.clear();
            for (pid_t pid; lines >> pid;) pids.push_back(pid);
        }
        return pids;
    }
    size_t starts() const {
        const std::string text = readFile(tmp / "runner-starts");
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    std::string log() const { return readFile(tmp / "ps2recomp/logs/runner.log"); }
    TempDir tmp;
    fs::path runner;
    std::unique_ptr<launcher::App> app;
};

TEST_F(Launch, StartsTheRunnerWithItsContract) {
    writeFile(tmp / "recomp/diagnostics/gs-dump/cena.request", "");
    writeFile(tmp / "ps2recomp/logs/runner.log", std::string(5000, 'o'));  // last run's log
    app->settings.show_fps = true;
    ASSERT_TRUE(app->launch());
    EXPECT_EQ(app->status, "Jogo em execu\u00e7\u00e3o");
    EXPECT_NE(app->pid, 0);
    waitEnd();
    EXPECT_EQ(app->status, kEnded);

    const std::string root = tmp.path().string();
    const std::string text = log();
    EXPECT_EQ(text.rfind("argc=1\narg=" + root + "/orig/SLUS_909.09\ncwd=" + root + "\nrequest=absent\n", 0), 0u)
        << text;
    EXPECT_EQ(text.find('o' + std::string(10, 'o')), std::string::npos) << "the log is truncated at each start";
    for (const auto& [name, value] : app->buildEnv())
        EXPECT_NE(text.find("\nenv=" + name + "=" + value + "\n"), std::string::npos) << name;
    EXPECT_NE(text.find("\nenv=PATH="), std::string::npos) << "the launcher's own environment is kept";
    EXPECT_EQ(readFile(tmp / "orig/SLUS_909.09"), "boot executable");
    EXPECT_TRUE(fs::exists(tmp / "launcher.ini")) << "launch saves first";
    EXPECT_TRUE(fs::exists(tmp / "keymap.ini"));

    // The copy is made once: a changed source is not copied again.
    writeFile(tmp / "recomp/disc/SLUS_909.09", "changed");
    ASSERT_TRUE(app->launch());
    waitEnd();
    EXPECT_EQ(readFile(tmp / "orig/SLUS_909.09"), "boot executable");
}

TEST_F(Launch, ReplacesInheritedVariablesOfTheSameName) {
    setenv("VLQ_LANGUAGE", "zz", 1);
    app->settings.language = "de";
    ASSERT_TRUE(app->launch());
    waitEnd();
    unsetenv("VLQ_LANGUAGE");
    EXPECT_NE(log().find("\nenv=VLQ_LANGUAGE=de\n"), std::string::npos);
    EXPECT_EQ(log().find("VLQ_LANGUAGE=zz"), std::string::npos);
}

TEST_F(Launch, ExitCodesAndSignals) {
    writeFile(tmp / "runner-exit", "1");
    ASSERT_TRUE(app->launch());
    waitEnd();
    EXPECT_EQ(app->status, kFailed);
    EXPECT_EQ(launcher::lastGameEnding(tmp.path()).how, "c\u00f3digo 1") << "the launcher's log keeps how it ended";

    writeFile(tmp / "runner-exit", "0");
    writeFile(tmp / "runner-sleep", "30");
    ASSERT_TRUE(app->launch());
    const auto pid = app->pid;
    EXPECT_TRUE(app->launch()) << "a second launch while running changes nothing";
    EXPECT_EQ(app->pid, pid);
    EXPECT_EQ(app->status, "Jogo em execu\u00e7\u00e3o");
    app->stop();
    EXPECT_EQ(app->status, kStopping);
    EXPECT_EQ(app->pid, pid);
    waitEnd();
    EXPECT_EQ(app->status, kEnded);
    EXPECT_EQ(launcher::lastGameEnding(tmp.path()).how, "sinal 15 (SIGTERM)");
}

// Gone for good: no such process, or a zombie nobody has reaped yet.
bool processGone(pid_t pid) {
    if (kill(pid, 0) != 0) return errno == ESRCH;
    std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0;
}

bool allGone(const std::vector<pid_t>& pids) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        if (std::all_of(pids.begin(), pids.end(), processGone)) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Waits until the file exists.
bool appears(const fs::path& file) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The leftovers a launcher knows of, once it has looked.
std::vector<launcher::App::Leftover> leftoversOf(launcher::App& model) {
    model.running();
    return model.leftovers;
}

// Polls until the model sees no leftover any more.
bool leftoversGone(launcher::App& model) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!leftoversOf(model).empty()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Every one of these processes is among the leftovers, under its name as the
// system shows it (the stand-in's helpers are shells; their sleeps come and go beside them).
bool named(const std::vector<launcher::App::Leftover>& leftovers, const std::vector<pid_t>& pids) {
    return std::all_of(pids.begin(), pids.end(), [&](pid_t pid) {
        const std::string comm = readFile("/proc/" + std::to_string(pid) + "/comm");
        return std::any_of(leftovers.begin(), leftovers.end(), [&](const launcher::App::Leftover& l) {
            return l.pid == pid && !l.name.empty() && comm == l.name + "\n";
        });
    });
}

TEST_F(Launch, EncerrarAsksTheRunnerOnceAndWaitsForItsSave) {
    // Eight seconds of saving after SIGTERM; a second SIGTERM would kill it mid-save.
    writeFile(tmp / "runner-saves", "8");
    ASSERT_TRUE(app->launch());
    ASSERT_TRUE(appears(tmp / "runner-ready"));
    app->stop();
    EXPECT_EQ(app->status, kStopping);
    EXPECT_TRUE(app->stopping);
    // Pressed again and again while it saves: nothing more is sent.
    for (int press = 0; press < 3; ++press) {
        EXPECT_TRUE(app->running());
        app->stop();
    }
    EXPECT_FALSE(app->forceOffered()) << "the forced end waits ten seconds";
    waitEnd();
    EXPECT_EQ(app->status, kEnded);
    EXPECT_EQ(readFile(tmp / "save"), "complete\n") << "the save was finished";
    EXPECT_EQ(readFile(tmp / "terms"), "term\n") << "one SIGTERM, to the runner alone";
    EXPECT_FALSE(app->stopping);
    EXPECT_FALSE(app->last_run_failed);
}

TEST_F(Launch, ARunnerThatDoesNotEndCanBeForcedAfterTenSeconds) {
    writeFile(tmp / "runner-children", "");
    writeFile(tmp / "runner-stubborn", "");
    ASSERT_TRUE(app->launch());
    const std::vector<pid_t> children = gameChildren();
    ASSERT_EQ(children.size(), 2u);
    const auto asked = std::chrono::steady_clock::now();
    app->stop();
    EXPECT_EQ(app->status, kStopping);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!app->forceOffered() && std::chrono::steady_clock::now() < deadline) {
        EXPECT_TRUE(app->running()) << "nothing ends the game by itself";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(app->forceOffered());
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10));
    EXPECT_TRUE(std::none_of(children.begin(), children.end(), processGone)) << "its children were left alone";
    app->forceStop();
    waitEnd();
    EXPECT_EQ(app->status, kEnded) << "ended by the player is no crash nor error";
    EXPECT_EQ(launcher::lastGameEnding(tmp.path()).how, "sinal 9 (SIGKILL)");
    EXPECT_TRUE(allGone(children)) << "the forced end takes the game's whole group";
    EXPECT_FALSE(app->forceOffered());
}

TEST_F(Launch, ACrashIsSaidAsACrash) {
    writeFile(tmp / "runner-crashes", "");
    ASSERT_TRUE(app->launch());
    waitEnd();
    EXPECT_EQ(app->status, "O jogo travou (sinal 11, SIGSEGV) \u2014 veja o log");
    EXPECT_TRUE(app->last_run_crashed);
    EXPECT_TRUE(app->last_run_failed) << "Jogar sem mods is offered, as after an error exit";
    EXPECT_EQ(launcher::lastGameEnding(tmp.path()).how, "sinal 11 (SIGSEGV)");

    fs::remove(tmp / "runner-crashes");
    ASSERT_TRUE(app->launchSafe());
    EXPECT_FALSE(app->last_run_crashed);
    waitEnd();
    EXPECT_EQ(app->status, kEnded);
}

TEST_F(Launch, AGameThatOutlivedItsLauncherIsKnownToTheNextOne) {
    writeFile(tmp / "runner-children", "");
    pid_t first_launcher = fork();
    if (first_launcher == 0) _exit(app->launch() ? 0 : 1);  // starts the game and goes away
    int st = 0;
    waitpid(first_launcher, &st, 0);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    const std::vector<pid_t> children = gameChildren();
    ASSERT_EQ(children.size(), 2u);

    // The launcher opened again.
    auto second = testing_support::startApp(tmp.path());
    EXPECT_GT(second->pid, 0);
    EXPECT_EQ(second->status, "Jogo em execu\u00e7\u00e3o");
    EXPECT_TRUE(second->running());
    EXPECT_TRUE(second->launch()) << "JOGAR while it runs";
    // A launcher that was open all along presses JOGAR too.
    EXPECT_TRUE(app->launch());
    EXPECT_EQ(app->pid, second->pid);
    EXPECT_EQ(starts(), 1u) << "no second copy of the game";
    EXPECT_EQ(log().rfind("argc=1\n", 0), 0u) << "the running game's log was not truncated";

    second->stop();  // ENCERRAR in the new launcher: the runner alone is asked
    EXPECT_EQ(second->status, kStopping);
    waitEnd(second.get());
    EXPECT_EQ(second->status, kEnded);
    EXPECT_TRUE(std::none_of(children.begin(), children.end(), processGone)) << "nothing else was signalled";
    EXPECT_TRUE(named(second->leftovers, children)) << "what it left is named";
    second->endLeftovers();  // the player's click
    EXPECT_TRUE(allGone(children));
    waitEnd();
    EXPECT_TRUE(leftoversGone(*app));
    ASSERT_TRUE(app->launch()) << app->status;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (starts() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(starts(), 2u);
}

// A process of its own session and group, started by this test: sleep, with
// the game's lock taken first when asked.
pid_t startProcess(const fs::path& lock = {}) {
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        if (!lock.empty()) {
            const int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0644);
            if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(3);
        }
        execlp("sleep", "sleep", "300", static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

void waitUntilHeld(const fs::path& lock) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = open(lock.c_str(), O_RDONLY);
        const bool held = fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) != 0;
        if (fd >= 0) close(fd);
        if (held) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST_F(Launch, ALeftoverIsNamedAndOnlyAClickEndsIt) {
    const fs::path lock = tmp / "ps2recomp/logs/game.lock";
    fs::create_directories(lock.parent_path());
    const pid_t stranger = startProcess();
    const pid_t leftover = startProcess(lock);
    waitUntilHeld(lock);
    // The file names the stranger's pid, as a crafted or stale file might.
    writeFile(lock, std::to_string(stranger) + "\n");

    auto window = testing_support::startApp(tmp.path());
    EXPECT_FALSE(window->running()) << "no runner holds the lock: the game has ended";
    ASSERT_EQ(window->leftovers.size(), 1u);
    EXPECT_EQ(window->leftovers[0].pid, leftover);
    EXPECT_EQ(window->leftovers[0].name, "sleep");
    EXPECT_FALSE(window->launch()) << "JOGAR waits for it";
    EXPECT_EQ(window->status,
              "Aguarde: o jogo anterior deixou um processo aberto: sleep (" + std::to_string(leftover) + ")");
    window->stop();  // ENCERRAR is not on offer; nothing is signalled
    int st = 0;
    EXPECT_EQ(waitpid(leftover, &st, WNOHANG), 0);

    window->endLeftovers();
    ASSERT_EQ(waitpid(leftover, &st, 0), leftover);
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM);
    EXPECT_EQ(waitpid(stranger, &st, WNOHANG), 0) << "the process the file names lives on";
    kill(stranger, SIGKILL);
    waitpid(stranger, &st, 0);
    EXPECT_TRUE(leftoversGone(*window));
    ASSERT_TRUE(window->launch()) << "the lock is free again";
    waitEnd(window.get());
    EXPECT_EQ(starts(), 1u);
}

TEST_F(Launch, TheGameEndsWithItsRunnerWhateverItLeftBehind) {
    writeFile(tmp / "runner-detach", "");
    ASSERT_TRUE(app->launch());
    const std::vector<pid_t> children = gameChildren();
    ASSERT_EQ(children.size(), 2u);
    // The runner has exited; its helpers, in sessions of their own, still hold the lock.
    waitEnd();
    EXPECT_EQ(app->status, kEnded);
    EXPECT_TRUE(std::none_of(children.begin(), children.end(), processGone)) << "nothing signalled them";
    EXPECT_TRUE(named(app->leftovers, children));
    EXPECT_FALSE(app->launch()) << "JOGAR starts no second copy while they hold the lock";
    EXPECT_EQ(app->status.rfind("Aguarde: o jogo anterior deixou um processo aberto: sh (", 0), 0u) << app->status;
    EXPECT_EQ(starts(), 1u);

    auto second = testing_support::startApp(tmp.path());
    EXPECT_FALSE(second->running());
    EXPECT_TRUE(named(leftoversOf(*second), children)) << "a window opened later names them too";
    second->endLeftovers();
    EXPECT_TRUE(allGone(children));
    EXPECT_TRUE(leftoversGone(*app));
    fs::remove(tmp / "runner-detach");
    ASSERT_TRUE(app->launch()) << "and the game starts again";
    waitEnd();
    EXPECT_EQ(starts(), 2u);
}

TEST_F(Launch, ALockThatCannotBeTakenIsSaidAndNothingStarts) {
    const fs::path logs = tmp / "ps2recomp/logs";
    const fs::path lock = logs / "game.lock";
    const fs::path elsewhere = tmp / "notes.txt";
    const std::string prefix = "O jogo n\u00e3o foi iniciado: n\u00e3o foi poss\u00edvel usar ps2recomp/logs/game.lock (";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string reason;
    };
    std::vector<Case> cases = {
        {"a link", [&] { fs::create_symlink(elsewhere, lock); }, "\u00e9 um link"},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(lock.c_str(), 0644), 0); }, "\u00e9 um FIFO"},
        {"a folder", [&] { fs::create_directories(lock); }, "\u00e9 uma pasta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(logs);
        writeFile(elsewhere, "the player's notes");
        c.arrange();
        EXPECT_FALSE(app->launch());
        EXPECT_EQ(app->status, prefix + c.reason + ")");
        EXPECT_EQ(app->pid, 0);
        EXPECT_FALSE(app->running());
        EXPECT_EQ(readFile(elsewhere), "the player's notes");
        fs::permissions(logs, fs::perms::owner_all);
        fs::remove_all(lock);
    }
    EXPECT_EQ(starts(), 0u);
}

// The test's standard output sent into a file for one scope, as the game inherits it.
class CapturedStdout {
public:
    explicit CapturedStdout(const fs::path& file) {
        std::fflush(stdout);
        saved_ = dup(1);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        close(fd);
    }
    ~CapturedStdout() {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

private:
    int saved_;
};

TEST_F(Launch, ALogThatIsNotTheGamesOwnFileIsLeftAlone) {
    const fs::path log_file = tmp / "ps2recomp/logs/runner.log";
    const fs::path notes = tmp / "notes.txt";
    struct Case {
        const char* what;
        void (*arrange)(const fs::path& notes, const fs::path& log);
    };
    const Case cases[] = {
        {"a link to the player's file", [](const fs::path& n, const fs::path& l) { fs::create_symlink(n, l); }},
        {"a second name of the player's file", [](const fs::path& n, const fs::path& l) { fs::create_hard_link(n, l); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(log_file.parent_path());
        writeFile(notes, "the player's notes");
        c.arrange(notes, log_file);
        {
            CapturedStdout out(tmp / "launcher-output");
            ASSERT_TRUE(app->launch());
            waitEnd();
        }
        EXPECT_EQ(app->status, kEnded);
        EXPECT_EQ(readFile(notes), "the player's notes");
        EXPECT_EQ(readFile(tmp / "launcher-output").rfind("argc=1\n", 0), 0u) << "the game kept the launcher's output";
        fs::remove(log_file);
    }
}

TEST_F(Launch, SpecialLogFileAndNamelessModVariable) {
    fs::create_directories(tmp / "ps2recomp/logs");
    ASSERT_EQ(mkfifo((tmp / "ps2recomp/logs/runner.log").c_str(), 0644), 0);
    writeFile(tmp / "mods/env/mod.ini", "[env]\n=x\nGOOD=1\n");
    app->scanMods();
    ASSERT_EQ(app->mods.size(), 1u);
    app->setMod(app->mods[0], true);
    ASSERT_TRUE(app->launch()) << "a FIFO in the log's place does not hold the start";
    waitEnd();
    EXPECT_EQ(app->status, kEnded);
    EXPECT_EQ(starts(), 1u);

    fs::remove(tmp / "ps2recomp/logs/runner.log");
    ASSERT_TRUE(app->launch());
    waitEnd();
    EXPECT_NE(log().find("\nenv=GOOD=1\n"), std::string::npos);
    EXPECT_EQ(log().find("\nenv==x\n"), std::string::npos) << "a nameless line sets no variable";
}

TEST_F(Launch, ARunnerThatCannotRunIsSaidBeforeItStarts) {
    const std::string refused = "O jogo n\u00e3o foi iniciado: o motor do jogo est\u00e1 ";
    const std::string where = " (tools/PS2Recomp/out/rt/ps2xRuntime/VelmoraQuenthRecompiled)";
    fs::permissions(runner, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(app->runnerProblem(), "sem permiss\u00e3o de execu\u00e7\u00e3o");
    EXPECT_FALSE(app->launch());
    EXPECT_EQ(app->status, refused + "sem permiss\u00e3o de execu\u00e7\u00e3o" + where);

    writeFile(runner, "not a program\n");
    fs::permissions(runner, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    EXPECT_EQ(app->runnerProblem(), "n\u00e3o \u00e9 um programa deste sistema");
    EXPECT_FALSE(app->launch());
    EXPECT_EQ(app->status, refused + "n\u00e3o \u00e9 um programa deste sistema" + where);
    EXPECT_EQ(app->pid, 0);
    EXPECT_EQ(starts(), 0u);

    // A script whose interpreter is missing passes the look and fails at the start: exit 127.
    writeFile(runner, "#!/nonexistent/interpreter\n");
    EXPECT_EQ(app->runnerProblem(), "");
    EXPECT_FALSE(app->launch());
    EXPECT_EQ(app->status.rfind("O jogo n\u00e3o foi iniciado: o motor do jogo n\u00e3o p\u00f4de ser executado: ", 0), 0u)
        << app->status;
    EXPECT_EQ(launcher::lastGameEnding(tmp.path()).how, "c\u00f3digo 127");
    EXPECT_EQ(app->pid, 0);
}

TEST_F(Launch, ProjectFolderThatCannotBeEnteredEndsWith126) {
    // This path names the project for the launcher's own thread only: in the
    // child it does not exist, so its change of folder fails.
    testing_support::ScopedCwd cwd(tmp.path());
    app->root = "/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/cwd";
    ASSERT_TRUE(app->runnerExists());
    EXPECT_FALSE(app->launch());
    EXPECT_EQ(app->status.rfind("O jogo n\u00e3o foi iniciado: a pasta do projeto n\u00e3o p\u00f4de ser aberta: ", 0), 0u)
        << app->status;
    EXPECT_EQ(launcher::lastGameEnding(tmp.path()).how, "c\u00f3digo 126");
    EXPECT_EQ(app->pid, 0);
    EXPECT_EQ(log(), "") << "nothing ran";
}

TEST_F(Launch, PreconditionsInOrder) {
    struct Step {
        std::function<void()> arrange;
        std::string status;
    };
    const std::string missing_iso = (tmp / "nowhere.iso").string();
    const Step steps[] = {
        {[&] { fs::rename(runner, tmp / "runner.bak"); },
         "Runtime n\u00e3o encontrado. Compile o runtime primeiro (ps2recomp/rebuild_ee.sh)."},
        {[&] {
             fs::rename(tmp / "runner.bak", runner);
             app->extracting = true;
         },
         "Aguarde: extraindo o disco"},
        {[&] {
             app->extracting = false;
             app->verifying = true;
         },
         "Aguarde: verificando os arquivos do disco"},
        {[&] {
             app->verifying = false;
             fs::remove(tmp / "recomp/disc/.extracted");
         },
         "Escolha a ISO do jogo (ela \u00e9 extra\u00edda uma vez; depois n\u00e3o \u00e9 mais necess\u00e1ria)"},
        {[&] { app->settings.iso = missing_iso; }, "ISO n\u00e3o encontrada: " + missing_iso},
        {[&] {
             writeFile(tmp / "recomp/disc/.extracted", "1 1\n");
             app->settings.iso.clear();
             fs::remove(tmp / "recomp/disc/SLUS_909.09");
         },
         "ELF n\u00e3o encontrado: " + (tmp / "orig/SLUS_909.09").string()},
    };
    for (const Step& step : steps) {
        step.arrange();
        EXPECT_FALSE(app->launch());
        EXPECT_EQ(app->status, step.status);
        EXPECT_EQ(app->pid, 0);
    }
    EXPECT_FALSE(app->extracting);
}

TEST_F(Launch, ANotReadyDiscStartsTheExtractionInstead) {
    fs::remove(tmp / "recomp/disc/.extracted");
    writeFile(tmp / "other-game.iso", std::string(40000, 'x'));
    app->settings.iso = (tmp / "other-game.iso").string();
    EXPECT_FALSE(app->launch());
    EXPECT_EQ(app->status, "Extraindo o disco para recomp/disc (s\u00f3 na primeira vez)\u2026");
    if (app->worker.joinable()) app->worker.join();
    EXPECT_EQ(app->extractError(), "A ISO n\u00e3o \u00e9 uma imagem ISO 9660");
    EXPECT_EQ(app->pid, 0);
    EXPECT_FALSE(fs::exists(tmp / "ps2recomp/logs/runner.log"));
}

TEST_F(Launch, NothingRewritesTheDiscUnderARunningGame) {
    writeFile(tmp / "runner-sleep", "300");
    ASSERT_TRUE(app->launch());
    // Then an image is chosen, as a drop or the path field would.
    writeFile(tmp / "game.iso", std::string(40000, 'x'));
    app->settings.iso = (tmp / "game.iso").string();
    EXPECT_FALSE(app->startExtract()) << "the game reads the tree";
    EXPECT_FALSE(app->extracting);
    app->startRepair();
    EXPECT_FALSE(app->verifying);
    app->startVerify();  // reading the tree harms no one
    if (app->verify_worker.joinable()) app->verify_worker.join();
    EXPECT_TRUE(app->lastVerification().ran);

    app->stop();
    waitEnd();
    EXPECT_TRUE(app->startExtract()) << "once the game has ended";
    if (app->worker.joinable()) app->worker.join();
}

// NAME=value entries separated by NUL bytes, as /proc/<pid>/environ holds them.
std::map<std::string, std::string> environmentBlock(const std::string& bytes) {
    std::map<std::string, std::string> vars;
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find('\0', at);
        if (end == std::string::npos) end = bytes.size();
        const std::string entry = bytes.substr(at, end - at);
        const size_t eq = entry.find('=');
        vars[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
        at = end + 1;
    }
    return vars;
}

TEST_F(Launch, SafeStartAfterAFailedRun) {
    writeFile(tmp / "recomp/gpu/build/libtramo-native-gs.so", "");
    writeFile(tmp / "mods/tex/mod.ini", "[mod]\nname=Texturas\n[hooks]\non_enable=touch on-hook\n"
                                        "on_disable=touch off-hook\n[env]\nVLQ_LANGUAGE=xx\nMOD_ONLY=${MOD_DIR}\n");
    app->scanMods();
    app->setMod(app->mods[0], true);
    fs::remove(tmp / "on-hook");
    launcher::Settings& s = app->settings;
    s.resolution = 0;
    s.fullscreen = true;
    s.widescreen = false;
    s.tick_rate = 30;
    s.internal_scale = 2;
    s.gamma = 1.5f;
    s.aa = 2;
    s.sharpen_on = s.ao_on = s.soft_shadows_on = true;
    s.sharpen = 0.9f;
    s.language = "en";
    s.device = 1;
    s.show_fps = s.debug = true;
    s.keys["cross"] = {70, 0};

    writeFile(tmp / "runner-exit", "3");
    ASSERT_TRUE(app->launch());
    waitEnd();
    EXPECT_EQ(app->status, kFailed);
    EXPECT_TRUE(app->last_run_failed);

    // Edits after the last save: the safe start uses them but does not save them.
    s.mouse_sens = 12;
    s.keys["cross"] = {71, 0};
    const std::string saved = readFile(tmp / "launcher.ini");
    const std::string in_memory = launcher::settingsText(s, app->mods);

    // What the game must get, worked out by hand: mods off, video options of a fresh record.
    launcher::Settings expected_settings = s;
    const launcher::Settings defaults;
    expected_settings.resolution = defaults.resolution;
    expected_settings.fullscreen = defaults.fullscreen;
    expected_settings.widescreen = defaults.widescreen;
    expected_settings.tick_rate = defaults.tick_rate;
    expected_settings.internal_scale = defaults.internal_scale;
    expected_settings.gamma = defaults.gamma;
    expected_settings.aa = defaults.aa;
    expected_settings.sharpen_on = expected_settings.ao_on = expected_settings.soft_shadows_on = false;
    expected_settings.sharpen = defaults.sharpen;
    std::swap(s, expected_settings);
    app->mods[0].enabled = false;
    const launcher::EnvList expected = app->buildEnv();
    app->mods[0].enabled = true;
    std::swap(s, expected_settings);
    EXPECT_EQ(app->buildSafeEnv(), expected);

    writeFile(tmp / "runner-exit", "0");
    writeFile(tmp / "runner-environ", (tmp / "environ.bin").string());
    ASSERT_TRUE(app->launchSafe());
    EXPECT_EQ(app->status, "Jogo em execu\u00e7\u00e3o sem mods");
    EXPECT_FALSE(app->last_run_failed);
    waitEnd();
    EXPECT_EQ(app->status, kEnded);

    // Exactly the launcher's own environment with the safe list set on it.
    std::map<std::string, std::string> wanted;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        wanted[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
    }
    for (const auto& [name, value] : expected) wanted[name] = value;
    const auto got = environmentBlock(readFile(tmp / "environ.bin"));
    EXPECT_EQ(got, wanted);
    const std::pair<const char*, const char*> spot[] = {
        {"PS2X_WINDOW_SIZE", "2560x1440"}, {"PS2X_GS_NATIVE_SCALE", "4"}, {"PS2X_GS_NATIVE_GAMMA", "1.15"},
        {"PS2X_GS_NATIVE_SHARPEN", "0.00"}, {"PS2X_GS_NATIVE_FXAA", "1"}, {"VLQ_WIDESCREEN", "1"},
        {"VLQ_VSYNC_INTERVAL", "1"}, {"VLQ_LANGUAGE", "en"}, {"PS2X_INPUT_DEVICE", "gamepad"},
        {"PS2X_MOUSE_SENS", "12"}, {"VLQ_FPS", "1"}, {"PS2X_DEBUG", "1"},
    };
    for (auto [name, value] : spot) EXPECT_EQ(got.count(name) ? got.at(name) : "(absent)", value) << name;
    EXPECT_EQ(got.count("PS2X_FULLSCREEN"), 0u);
    EXPECT_EQ(got.count("MOD_ONLY"), 0u);

    EXPECT_EQ(readFile(tmp / "launcher.ini"), saved) << "the saved settings stay as they are";
    EXPECT_EQ(launcher::settingsText(s, app->mods), in_memory) << "and so do the ones in memory";
    EXPECT_NE(readFile(tmp / "keymap.ini").find("cross=71,0\n"), std::string::npos) << "the key map is the current one";
    EXPECT_FALSE(fs::exists(tmp / "on-hook"));
    EXPECT_FALSE(fs::exists(tmp / "off-hook")) << "no mod hook runs";
    EXPECT_TRUE(app->mods[0].enabled);

    // The next ordinary start has the mod and the chosen video again.
    const launcher::EnvList normal = app->buildEnv();
    EXPECT_NE(std::find(normal.begin(), normal.end(), launcher::EnvList::value_type{"PS2X_WINDOW_SIZE", "1280x720"}),
              normal.end());
    EXPECT_NE(std::find(normal.begin(), normal.end(), launcher::EnvList::value_type{"VLQ_LANGUAGE", "xx"}),
              normal.end());
}

TEST_F(Launch, TheGameOutlivesTheLauncher) {
    writeFile(tmp / "runner-sleep", "1");
    writeFile(tmp / "runner-touch", (tmp / "still-here").string());
    pid_t launcher_process = fork();
    if (launcher_process == 0) {
        bool started = app->launch();
        app.reset();  // the model goes away; the game must not
        _exit(started ? 0 : 1);
    }
    int st = 0;
    waitpid(launcher_process, &st, 0);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    EXPECT_FALSE(fs::exists(tmp / "still-here"));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(tmp / "still-here") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::exists(tmp / "still-here"));
}

}  // namespace
