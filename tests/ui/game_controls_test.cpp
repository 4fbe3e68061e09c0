// The controls around a running game, driven as a player would: ENCERRAR
// asked once, the forced end, a crash with its report, and what a game left
// behind.
#include "launcher/app.h"
#include "support/project.h"
#include "support/temp_dir.h"
#include "ui/launcher_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace fs = std::filesystem;
using testing_support::writeFile;

namespace {

// Each test puts a shell script where the game's runner belongs, presses JOGAR and draws frames
// while it watches app->pid, which is 0 when no runner is running. The outcome is then read both
// from the newest status text and from the widgets on screen.
class GameControls : public testing_support::LauncherWindow {
protected:
    // Frames, as the window draws them, until the condition holds (generous deadline).
    template <typename Condition>
    bool framesUntil(Condition done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            gui.frames();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // One more frame, because the condition can turn true after the last frame was drawn:
        // gui.has() looks at the widgets of the finished frame, which may still show the state
        // before the change.
        gui.frames();
        return true;
    }
    // Scripts name their files relatively while the tests look for them under tmp, so the runner
    // has to start with tmp as its working directory. The looping scripts run as long as
    // keep-running exists, so the file is written before any of them can start.
    void runner(const std::string& script) {
        testing_support::writeRunner(tmp.path(), "#!/bin/sh\n" + script);
        testing_support::writeReadyDisc(tmp.path());
        writeFile(tmp / "keep-running", "");
    }
};

TEST_F(GameControls, EncerrarAsksOnceAndTheForcedEndComesAfterTenSeconds) {
    // A runner that does not end on SIGTERM.
    runner("trap '' TERM\ntouch ready\nwhile [ -e keep-running ]; do sleep 0.05; done\n");
    gui.frames(2);
    gui.clickOn("JOGAR");
    ASSERT_TRUE(framesUntil([&] { return fs::exists(tmp / "ready"); }));
    gui.clickOn("ENCERRAR");
    EXPECT_EQ(app->status.newest(), "Encerrando o jogo\u2026");
    gui.frames();
    ASSERT_TRUE(gui.has("ENCERRANDO\u2026"));
    const auto asked = app->stop_asked_at;
    gui.clickOn("ENCERRANDO\u2026");
    EXPECT_EQ(app->stop_asked_at, asked) << "a second press asks nothing more";
    EXPECT_FALSE(gui.has("For\u00e7ar encerramento"));

    // Ten seconds later, as the clock of the press sees it.
    app->stop_asked_at -= std::chrono::seconds(10);
    gui.frames();
    ASSERT_TRUE(gui.has("For\u00e7ar encerramento"));
    EXPECT_NE(app->pid, 0);
    gui.clickOn("For\u00e7ar encerramento");
    ASSERT_TRUE(framesUntil([&] { return app->pid == 0; }));
    EXPECT_EQ(app->status.newest(), "O jogo foi encerrado");
    EXPECT_TRUE(gui.has("JOGAR"));
    EXPECT_FALSE(gui.has("For\u00e7ar encerramento"));
    EXPECT_FALSE(gui.has("Jogar sem mods")) << "ended by the player is no failure";
}

TEST_F(GameControls, ACrashOffersASafeStartAndTheReport) {
    // $$ is the shell's own process id, so the runner itself dies of signal 11, the number the
    // status has to report.
    runner("kill -SEGV $$\n");
    gui.frames(2);
    gui.clickOn("JOGAR");
    ASSERT_TRUE(framesUntil([&] { return app->pid == 0; }));
    EXPECT_EQ(app->status.newest(), "O jogo travou (sinal 11, SIGSEGV) \u2014 veja o log");
    ASSERT_TRUE(gui.has("Jogar sem mods"));
    ASSERT_TRUE(gui.has("Salvar relat\u00f3rio"));
    gui.clickOn("Salvar relat\u00f3rio");
    EXPECT_TRUE(state.report_saved) << state.report_message;
    EXPECT_TRUE(fs::exists(tmp / "relatorio-de-suporte.txt"));
}

TEST_F(GameControls, WhatTheGameLeftIsNamedAndEndedByAClick) {
    // The runner exits at once; a helper in a session of its own keeps the lock.
    runner("setsid sh -c 'while [ -e keep-running ]; do sleep 0.05; done' &\nexit 0\n");
    gui.frames(2);
    gui.clickOn("JOGAR");
    // Both halves are needed: the runner exits at once, but its end alone does not show that the
    // helper has been found.
    ASSERT_TRUE(framesUntil([&] { return app->pid == 0 && !app->leftovers.empty(); }));
    EXPECT_EQ(app->status.newest(), "O jogo foi encerrado");
    EXPECT_TRUE(gui.has("JOGAR")) << "the game ended with its runner";
    ASSERT_TRUE(gui.has("Encerrar processo"));
    gui.clickOn("JOGAR");
    // rfind with position 0 tests for a prefix; what follows it describes the process and is left
    // open.
    EXPECT_EQ(app->status.newest().rfind("Aguarde: o jogo anterior deixou um processo aberto: ", 0), 0u) << app->status.newest();
    EXPECT_EQ(app->pid, 0);
    gui.clickOn("Encerrar processo");
    ASSERT_TRUE(framesUntil([&] { return app->leftovers.empty(); }));
    EXPECT_FALSE(gui.has("Encerrar processo"));
    EXPECT_TRUE(fs::exists(tmp / "keep-running")) << "ended by the click, not by its own end";
}

TEST_F(GameControls, ARunnerWithoutPermissionIsSaidAtJogar) {
    runner("exit 0\n");
    // This replaces the whole mode with owner read, removing the execute bit, so it has to come
    // after runner() has written the file.
    fs::permissions(tmp / "tools/PS2Recomp/out/rt/ps2xRuntime/VelmoraQuenthRecompiled", fs::perms::owner_read);
    gui.frames(2);
    gui.clickOn("JOGAR");
    EXPECT_EQ(app->status.newest(), "O jogo n\u00e3o foi iniciado: o motor do jogo est\u00e1 sem permiss\u00e3o de execu\u00e7\u00e3o "
                           "(tools/PS2Recomp/out/rt/ps2xRuntime/VelmoraQuenthRecompiled)");
    EXPECT_EQ(app->pid, 0);
}

}  // namespace
