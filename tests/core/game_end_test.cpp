// How the game ends: ENCERRAR asks the runner once, the forced end after ten
// seconds, a crash, and what a game leaves holding its lock.
#include "core/launch_fixture.h"
#include "launcher/launcher_log.h"

#include <sys/wait.h>

namespace {

using namespace launch_fixture;

TEST_F(Launch, EncerrarAsksTheRunnerOnceAndWaitsForItsSave) {
    // Eight seconds of saving after SIGTERM; a second SIGTERM would kill it mid-save.
    writeFile(tmp / "runner-saves", "8");
    // The runner-* files are switches that the test's runner obeys, so they must be written before
    // the launch.
    ASSERT_TRUE(app->launch());
    // A SIGTERM that reached the runner before it was ready to handle it could end it with no
    // save, so the stop waits for this sign.
    ASSERT_TRUE(appears(tmp / "runner-ready"));
    app->stop();
    EXPECT_EQ(app->status.newest(), kStopping);
    EXPECT_TRUE(app->stopping);
    // Pressed again and again while it saves: nothing more is sent.
    for (int press = 0; press < 3; ++press) {
        EXPECT_TRUE(app->running());
        app->stop();
    }
    // The save takes eight seconds, less than the ten before force is offered, so this run must
    // end without the offer ever being needed.
    EXPECT_FALSE(app->forceOffered()) << "the forced end waits ten seconds";
    waitEnd();
    EXPECT_EQ(app->status.newest(), kEnded);
    EXPECT_EQ(readFile(tmp / "save"), "complete\n") << "the save was finished";
    // The file would hold one line more for a further SIGTERM, so a single line shows that the
    // three later presses sent none.
    EXPECT_EQ(readFile(tmp / "terms"), "term\n") << "one SIGTERM, to the runner alone";
    EXPECT_FALSE(app->stopping);
    EXPECT_FALSE(app->last_run_failed);
}

// The stubborn runner ignores the request, which leaves the forced end as the way out. Its two
// children show who is signalled at each stage: nobody but the runner at first, the whole group in
// the end.
TEST_F(Launch, ARunnerThatDoesNotEndCanBeForcedAfterTenSeconds) {
    writeFile(tmp / "runner-children", "");
    writeFile(tmp / "runner-stubborn", "");
    ASSERT_TRUE(app->launch());
    const std::vector<pid_t> children = gameChildren();
    ASSERT_EQ(children.size(), 2u);
    // Taken before stop(), so the time measured below can come out longer than the launcher's own
    // wait but never shorter.
    const auto asked = std::chrono::steady_clock::now();
    app->stop();
    EXPECT_EQ(app->status.newest(), kStopping);
    // Far more than the ten seconds expected, to leave room for a slow machine while still ending
    // if the offer never comes.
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
    EXPECT_EQ(app->status.newest(), kEnded) << "ended by the player is no crash nor error";
    // The record keeps the true signal even though the status line speaks of a normal end.
    EXPECT_EQ(launcher::lastGameEnding(tmp.path()).how, "sinal 9 (SIGKILL)");
    EXPECT_TRUE(allGone(children)) << "the forced end takes the game's whole group";
    EXPECT_FALSE(app->forceOffered());
}

// A crash sets both last_run_crashed and last_run_failed, while the recorded ending names the
// signal.
TEST_F(Launch, ACrashIsSaidAsACrash) {
    writeFile(tmp / "runner-crashes", "");
    ASSERT_TRUE(app->launch());
    waitEnd();
    EXPECT_EQ(app->status.newest(), "O jogo travou (sinal 11, SIGSEGV) \u2014 veja o log");
    EXPECT_TRUE(app->last_run_crashed);
    EXPECT_TRUE(app->last_run_failed) << "Jogar sem mods is offered, as after an error exit";
    EXPECT_EQ(launcher::lastGameEnding(tmp.path()).how, "sinal 11 (SIGSEGV)");

    fs::remove(tmp / "runner-crashes");
    ASSERT_TRUE(app->launchSafe());
    // Read before the run ends: starting a game clears the crash flag, without waiting for how the
    // new run turns out.
    EXPECT_FALSE(app->last_run_crashed);
    waitEnd();
    EXPECT_EQ(app->status.newest(), kEnded);
}

TEST_F(Launch, AGameThatOutlivedItsLauncherIsKnownToTheNextOne) {
    writeFile(tmp / "runner-children", "");
    // The child plays the first launcher with its own copy of app, so the parent's app knows
    // nothing of the game. _exit skips destructors and the test framework's cleanup, which would
    // otherwise remove the temporary folder under the running game.
    pid_t first_launcher = fork();
    if (first_launcher == 0) _exit(app->launch() ? 0 : 1);  // starts the game and goes away
    int st = 0;
    waitpid(first_launcher, &st, 0);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    const std::vector<pid_t> children = gameChildren();
    ASSERT_EQ(children.size(), 2u);

    // The launcher opened again.
    auto second = testing_support::startApp(tmp.path());
    // A launcher that starts while the game runs picks up its pid at once, with no launch() of its
    // own.
    EXPECT_GT(second->pid, 0);
    EXPECT_EQ(second->status.newest(), "Jogo em execu\u00e7\u00e3o");
    EXPECT_TRUE(second->running());
    EXPECT_TRUE(second->launch()) << "JOGAR while it runs";
    // A launcher that was open all along presses JOGAR too.
    EXPECT_TRUE(app->launch());
    EXPECT_EQ(app->pid, second->pid);
    EXPECT_EQ(starts(), 1u) << "no second copy of the game";
    // rfind with position 0 tests whether the log begins with this text.
    EXPECT_EQ(log().rfind("argc=1\n", 0), 0u) << "the running game's log was not truncated";

    second->stop();  // ENCERRAR in the new launcher: the runner alone is asked
    EXPECT_EQ(second->status.newest(), kStopping);
    waitEnd(second.get());
    EXPECT_EQ(second->status.newest(), kEnded);
    EXPECT_TRUE(std::none_of(children.begin(), children.end(), processGone)) << "nothing else was signalled";
    EXPECT_TRUE(named(second->leftovers, children)) << "what it left is named";
    second->endLeftovers();  // the player's click
    EXPECT_TRUE(allGone(children));
    // app took on the same game above, so it too has to see the end before it can start another.
    waitEnd();
    EXPECT_TRUE(leftoversGone(*app));
    ASSERT_TRUE(app->launch()) << app->status.newest();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // launch() can return before the new runner has recorded its start, so the count is polled.
    while (starts() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(starts(), 2u);
}

// Two processes are set against each other: one is named in the lock file, the other really holds
// the lock. The holder is what counts.
TEST_F(Launch, ALeftoverIsNamedAndOnlyAClickEndsIt) {
    const fs::path lock = tmp / "ps2recomp/logs/game.lock";
    fs::create_directories(lock.parent_path());
    const pid_t stranger = startProcess();
    const pid_t leftover = startProcess(lock);
    // Without this wait the window could open before the lock is taken and find no leftover.
    waitUntilHeld(lock);
    // The file names the stranger's pid, as a crafted or stale file might.
    writeFile(lock, std::to_string(stranger) + "\n");

    auto window = testing_support::startApp(tmp.path());
    EXPECT_FALSE(window->running()) << "no runner holds the lock: the game has ended";
    ASSERT_EQ(window->leftovers.size(), 1u);
    EXPECT_EQ(window->leftovers[0].pid, leftover);
    EXPECT_EQ(window->leftovers[0].name, "sleep");
    EXPECT_FALSE(window->launch()) << "JOGAR waits for it";
    EXPECT_EQ(window->status.newest(),
              "Aguarde: o jogo anterior deixou um processo aberto: sleep (" + std::to_string(leftover) + ")");
    window->stop();  // ENCERRAR is not on offer; nothing is signalled
    int st = 0;
    // With WNOHANG, waitpid returns 0 for a child that is still running, so stop() did not end it.
    EXPECT_EQ(waitpid(leftover, &st, WNOHANG), 0);

    window->endLeftovers();
    // Both processes are children of this test, so the test has to collect them; the status also
    // shows that SIGTERM, not SIGKILL, ended the leftover.
    ASSERT_EQ(waitpid(leftover, &st, 0), leftover);
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM);
    EXPECT_EQ(waitpid(stranger, &st, WNOHANG), 0) << "the process the file names lives on";
    // The launcher rightly left this one alone, so the test ends it.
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
    // The pids are gathered before waitEnd() because the children outlive the runner, and later
    // checks need to tell them from other processes.
    ASSERT_EQ(children.size(), 2u);
    // The runner has exited; its helpers, in sessions of their own, still hold the lock.
    waitEnd();
    // The end follows the runner's exit, not the release of the lock, which the helpers still
    // hold.
    EXPECT_EQ(app->status.newest(), kEnded);
    EXPECT_TRUE(std::none_of(children.begin(), children.end(), processGone)) << "nothing signalled them";
    EXPECT_TRUE(named(app->leftovers, children));
    EXPECT_FALSE(app->launch()) << "JOGAR starts no second copy while they hold the lock";
    // Compares just the beginning, up to the bracket, because the pid after it differs from run to
    // run.
    EXPECT_EQ(app->status.newest().rfind("Aguarde: o jogo anterior deixou um processo aberto: sh (", 0), 0u) << app->status.newest();
    EXPECT_EQ(starts(), 1u);

    auto second = testing_support::startApp(tmp.path());
    EXPECT_FALSE(second->running());
    EXPECT_TRUE(named(leftoversOf(*second), children)) << "a window opened later names them too";
    second->endLeftovers();
    EXPECT_TRUE(allGone(children));
    EXPECT_TRUE(leftoversGone(*app));
    // Without the switch the next runner leaves no helpers behind, so the last run ends with the
    // lock free.
    fs::remove(tmp / "runner-detach");
    ASSERT_TRUE(app->launch()) << "and the game starts again";
    waitEnd();
    EXPECT_EQ(starts(), 2u);
}

}  // namespace
