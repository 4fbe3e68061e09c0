#include "launcher/app.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

const char* const kEnded = "O jogo foi encerrado";
const char* const kFailed = "O jogo terminou com erro (veja o log)";

// A stand-in runner: prints what it was given, then behaves as files in the project ask.
const char* const kStandIn = R"sh(#!/bin/sh
echo "argc=$#"
for a in "$@"; do echo "arg=$a"; done
echo "cwd=$(pwd)"
if [ -e recomp/diagnostics/gs-dump/cena.request ]; then echo request=present; else echo request=absent; fi
env | sed 's/^/env=/'
[ -f runner-sleep ] && sleep "$(cat runner-sleep)"
[ -f runner-touch ] && touch "$(cat runner-touch)"
exit "$(cat runner-exit 2>/dev/null || echo 0)"
)sh";

class Launch : public ::testing::Test {
protected:
    void SetUp() override {
        runner = tmp / "tools/PS2Recomp/out/rt/ps2xRuntime/VelmoraQuenthRecompiled";
        writeFile(runner, kStandIn);
        fs::permissions(runner, fs::perms::owner_all);
        // A ready extracted disc.
        writeFile(tmp / "recomp/disc/.layout", "PS2XDISC 1 0\n");
        writeFile(tmp / "recomp/disc/.extracted", "1 1\n");
        writeFile(tmp / "recomp/disc/SLUS_909.09", "boot executable");
        app = testing_support::startApp(tmp.path());
    }
    void TearDown() override {
        if (app->pid != 0) {
            kill(static_cast<pid_t>(app->pid), SIGKILL);
            waitEnd();
        }
    }
    void waitEnd() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (app->running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(app->pid, 0);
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

    writeFile(tmp / "runner-exit", "0");
    writeFile(tmp / "runner-sleep", "30");
    ASSERT_TRUE(app->launch());
    const auto pid = app->pid;
    EXPECT_TRUE(app->launch()) << "a second launch while running changes nothing";
    EXPECT_EQ(app->pid, pid);
    EXPECT_EQ(app->status, "Jogo em execu\u00e7\u00e3o");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the shell reach its sleep
    app->stop();
    EXPECT_EQ(app->status, "Jogo em execu\u00e7\u00e3o");
    EXPECT_EQ(app->pid, pid);
    waitEnd();
    EXPECT_EQ(app->status, kEnded);
}

TEST_F(Launch, RunnerThatCannotBeExecutedEndsWith127) {
    fs::permissions(runner, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(app->launch());
    int st = 0;
    ASSERT_EQ(waitpid(static_cast<pid_t>(app->pid), &st, 0), app->pid);
    EXPECT_EQ(WEXITSTATUS(st), 127);
    app->pid = 0;
    // Through the model's own poll the same run reads as an error.
    ASSERT_TRUE(app->launch());
    waitEnd();
    EXPECT_EQ(app->status, kFailed);
}

TEST_F(Launch, ProjectFolderThatCannotBeEnteredEndsWith126) {
    // This path names the project for the launcher's own thread only: in the
    // child it does not exist, so its change of folder fails.
    testing_support::ScopedCwd cwd(tmp.path());
    app->root = "/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/cwd";
    ASSERT_TRUE(app->runnerExists());
    ASSERT_TRUE(app->launch());
    int st = 0;
    ASSERT_EQ(waitpid(static_cast<pid_t>(app->pid), &st, 0), app->pid);
    EXPECT_EQ(WEXITSTATUS(st), 126);
    app->pid = 0;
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
