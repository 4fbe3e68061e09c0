// The game's start, end and lock on Windows, with a stand-in runner (a real
// .exe) in a project folder whose path has an accent.
#include "launcher/app.h"
#include "launcher/runner_contract.h"
#include "launcher/utf8_path.h"
#include "support/project.h"
#include "support/temp_dir.h"
#include "windows/test_main.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <windows.h>

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

const char* const kEnded = "O jogo foi encerrado";
const char* const kFailed = "O jogo terminou com erro (veja o log)";
const char* const kStopping = "Encerrando o jogo\u2026";
const char* const kRunning = "Jogo em execu\u00e7\u00e3o";

// An upper bound for the polling loops, not a delay: they stop as soon as their condition is met.
constexpr auto kDeadline = std::chrono::seconds(120);

// An ended process can still be opened while someone holds a handle to it, so opening it proves
// nothing; the zero-length wait times out only while the process runs.
bool processAlive(DWORD pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) return false;
    const bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return alive;
}

class Game : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories((tmp / launcher::contract::kRunner).parent_path());
        fs::copy_file(testing_support::besideTests("stand_in_runner.exe"), tmp / launcher::contract::kRunner);
        testing_support::writeReadyDisc(tmp.path());
        mode("exit 0");
        app = testing_support::startApp(tmp.path());
    }
    void TearDown() override {
        // A test that failed halfway leaves no game behind.
        if (app->pid != 0 && app->running()) app->forceStop();
        if (app->pid != 0) waitEnd();
        // The environment belongs to the whole test process: variables left set would reach the
        // next test's runner. A null value removes them.
        SetEnvironmentVariableW(L"STAND_IN_MODE", nullptr);
        SetEnvironmentVariableW(L"STAND_IN_CHILD_PID_FILE", nullptr);
    }
    // The runner inherits the launcher's environment: that is how it is told what to do.
    static void mode(const char* text) {
        SetEnvironmentVariableW(L"STAND_IN_MODE", fs::path(launcher::fromUtf8(text)).c_str());
    }
    // Polls the model rather than the process, since the model itself has to notice the end and
    // clear its pid. The ASSERT leaves only this helper, so after a timeout the calling test still
    // goes on.
    void waitEnd(launcher::App* model = nullptr) {
        if (model == nullptr) model = app.get();
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (model->running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(model->pid, 0);
    }
    std::string log() const { return readFile(tmp / "ps2recomp/logs/runner.log"); }
    // The pid of the process the game started, once it has written it.
    DWORD gameChild() const {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string text = readFile(tmp / "child-pid");
            // The newline marks the number as complete: without it, reading "12" while "1234" is
            // being written would give the wrong process.
            if (!text.empty() && text.back() == '\n') return static_cast<DWORD>(std::stoul(text));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }
    bool gone(DWORD pid) const {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (processAlive(pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !processAlive(pid);
    }
    TempDir tmp;
    std::unique_ptr<launcher::App> app;
};

TEST_F(Game, StartsTheRunnerWithItsContract) {
    app->settings.show_fps = true;
    ASSERT_TRUE(app->launch()) << app->status.newest();
    EXPECT_EQ(app->status.newest(), kRunning);
    waitEnd();
    EXPECT_EQ(app->status.newest(), kEnded);

    const std::string root = app->root;
    EXPECT_NE(root.find("Jo\u00e3o"), std::string::npos) << "the test folder's accent reached the model intact";
    const std::string elf = launcher::toUtf8(launcher::fromUtf8(root) / launcher::contract::kBootExecutable);
    const std::string text = log();
    // The log has to begin with these two lines; since cwd follows directly, a second argument
    // line would fail the check.
    EXPECT_EQ(text.rfind("arg " + elf + "\ncwd " + root + "\n", 0), 0u) << text;
    // The newlines on both sides make this a whole-line match, so an expected value of 1 is not
    // satisfied by a line that ends in 10.
    for (const auto& [name, value] : app->buildEnv())
        EXPECT_NE(text.find("\nenv " + name + "=" + value + "\n"), std::string::npos) << name << "\n" << text;
    EXPECT_EQ(readFile(fs::path(launcher::fromUtf8(elf))), "boot executable");
}

TEST_F(Game, ExitCodesGiveTheSameStatuses) {
    const struct {
        const char* mode;
        const char* status;
    } cases[] = {{"exit 0", kEnded}, {"exit 3", kFailed}, {"exit 1", kFailed},
                 {"exit 3221225477", "O jogo travou (exce\u00e7\u00e3o 0xC0000005) \u2014 veja o log"}};
    const fs::path lock = launcher::fromUtf8(app->root) / "ps2recomp/logs/game.lock";
    // 3221225477 is 0xC0000005, the Windows code for an access violation, so it is expected as a
    // crash with its code in hex, while 1 and 3 are plain errors.
    for (const auto& c : cases) {
        // Wine lets go of an ended game's handles a moment after its process
        // ends (Windows as it ends): until then the lock is the old game's.
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (launcher::lockHeld(lock) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        mode(c.mode);
        ASSERT_TRUE(app->launch()) << c.mode << ": " << app->status.newest();
        waitEnd();
        EXPECT_EQ(app->status.newest(), c.status) << c.mode;
        // Both flags are derived from the expected text: a crash sets failed and crashed, exit 1
        // and 3 set failed alone, and exit 0 sets neither.
        EXPECT_EQ(app->last_run_failed, std::string(c.status) != kEnded) << c.mode;
        EXPECT_EQ(app->last_run_crashed, std::string(c.status).rfind("O jogo travou", 0) == 0) << c.mode;
    }
}

TEST_F(Game, EncerrarAsksOnceAndTheForcedEndEndsItsJob) {
    mode("child");
    const fs::path pid_file = tmp / "child-pid";
    SetEnvironmentVariableW(L"STAND_IN_CHILD_PID_FILE", pid_file.c_str());
    ASSERT_TRUE(app->launch()) << app->status.newest();
    const DWORD child = gameChild();
    ASSERT_NE(child, 0u);
    // Noted now because the model's pid is 0 once the end has been seen, and the last checks still
    // need it.
    const DWORD game = static_cast<DWORD>(app->pid);
    app->stop();  // the stand-in has no window to close: it stays
    EXPECT_EQ(app->status.newest(), kStopping);
    app->stop();
    EXPECT_TRUE(app->running());
    EXPECT_FALSE(app->forceOffered()) << "the forced end waits ten seconds";
    EXPECT_TRUE(processAlive(child)) << "nothing but the runner was asked";
    // The model obeys this call even while it does not offer the forced end yet, which spares the
    // test the ten seconds.
    app->forceStop();
    waitEnd();
    EXPECT_EQ(app->status.newest(), kEnded);
    EXPECT_FALSE(app->last_run_failed) << "ended by the player is no error";
    EXPECT_TRUE(gone(game));
    EXPECT_TRUE(gone(child)) << "the game's own process ends with its job";
}

TEST_F(Game, TheGameHoldsItsLockAndTheNextLauncherFindsIt) {
    mode("wait");
    // A launcher process starts the game and goes away.
    ASSERT_EQ(testing_support::runSelf({"--launch-and-leave"}, tmp.path()), 0);
    // Finds the running game while starting up, before any launch() of its own; the process that
    // started the game has already ended.
    auto second = testing_support::startApp(tmp.path());
    EXPECT_NE(second->pid, 0);
    EXPECT_EQ(second->status.newest(), kRunning);
    EXPECT_TRUE(second->running());
    EXPECT_TRUE(second->launch()) << "JOGAR while it runs starts no second copy";
    const DWORD game = static_cast<DWORD>(second->pid);
    EXPECT_TRUE(processAlive(game));

    second->stop();  // ENCERRAR in the new launcher
    EXPECT_EQ(second->status.newest(), kStopping);
    second->forceStop();  // the stand-in has no window that could be asked to close
    waitEnd(second.get());
    EXPECT_EQ(second->status.newest(), kEnded);
    EXPECT_TRUE(gone(game));
    // The lock went with the game: a new game starts.
    mode("exit 0");
    ASSERT_TRUE(second->launch()) << second->status.newest();
    EXPECT_NE(static_cast<DWORD>(second->pid), game);
    waitEnd(second.get());
}

TEST_F(Game, ModHooksRunThroughTheSystemShellInTheProject) {
    // There is no space before the > because the shell would write it into the file too, and the
    // content is compared exactly.
    writeFile(tmp / "mods/good/mod.ini",
              "[mod]\nname=Good\n[hooks]\non_enable=echo ligado> hook-ran.txt\non_disable=del hook-ran.txt\n");
    writeFile(tmp / "mods/bad/mod.ini", "[mod]\nname=Bad\n[hooks]\non_enable=exit 3\n");
    // SetUp's model was made before these mod folders existed, so a new one is needed to list
    // them.
    app = testing_support::startApp(tmp.path());
    ASSERT_EQ(app->mods.size(), 2u);
    // These are references into app->mods, so replacing app or rebuilding the list would leave
    // them dangling. Bad comes first in the list although it was written second.
    launcher::Mod& bad = app->mods[0];
    launcher::Mod& good = app->mods[1];
    // The hook runs in the project folder, where hook-ran.txt appears, yet the launcher's own
    // working folder must not move.
    const fs::path before = fs::current_path();

    app->setMod(good, true);
    EXPECT_TRUE(good.enabled);
    EXPECT_EQ(readFile(tmp / "hook-ran.txt"), "ligado\r\n");
    EXPECT_EQ(fs::current_path(), before);
    app->setMod(good, false);
    EXPECT_FALSE(fs::exists(tmp / "hook-ran.txt"));

    app->setMod(bad, true);
    EXPECT_FALSE(bad.enabled);
    EXPECT_EQ(app->status.newest(), "O mod \"Bad\" falhou ao ativar (c\u00f3digo 3)");
}

}  // namespace
