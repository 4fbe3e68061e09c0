// Where the game's lock lives when the project cannot be written: a project
// installed by root, played by an ordinary user.
#include "launcher/app.h"
#include "support/child.h"
#include "support/project.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// The runner says it ran, then runs until the test lets it go; both files in
// the player's runtime folder, the one place it may write.
const char* const kRunner = R"sh(#!/bin/sh
touch "$XDG_RUNTIME_DIR/ran"
while [ ! -e "$XDG_RUNTIME_DIR/release" ]; do sleep 0.05; done
)sh";

bool appears(const fs::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::unique_ptr<launcher::App> appIn(const fs::path& project) {
    testing_support::ScopedCwd cwd(project);
    return std::make_unique<launcher::App>();
}

TEST(GamePlaces, ARootOwnedProjectPlaysForAnOrdinaryUser) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a project that the test's user cannot write";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    TempDir project;
    TempDir runtime;
    testing_support::makeProject(project.path());
    testing_support::writeRunner(project.path(), kRunner);
    testing_support::writeReadyDisc(project.path());
    writeFile(project / "orig/SLUS_909.09", "boot executable");
    // Readable by everyone, writable by root alone; the runtime folder is the player's.
    fs::permissions(project.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    ASSERT_EQ(chown(runtime.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);

    const testing_support::ChildResult run = testing_support::runInChild([&]() -> std::string {
        if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(3);
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        std::string said;
        auto first = appIn(project.path());
        if (!first->launch()) return "not started: " + first->status.newest();
        said += first->status.newest() + "\n" + first->game_logs_problem + "\n";
        if (!appears(runtime / "ran")) return said + "the runner did not run";
        // A second launcher on the same project sees the game through the same lock.
        auto second = appIn(project.path());
        said += second->running() && second->pid == first->pid ? "seen\n" : "not seen\n";
        said += second->launch() && second->pid == first->pid ? "no second copy\n" : "a second copy\n";
        writeFile(runtime / "release", "");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (first->running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return said + first->status.newest() + "\n";
    });
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    EXPECT_EQ(run.output,
              "Jogo em execu\u00e7\u00e3o\n"
              "Os logs do jogo n\u00e3o podem ser gravados em ps2recomp/logs (permiss\u00e3o negada): a sa\u00edda do jogo "
              "vai para a do launcher\n"
              "seen\nno second copy\nO jogo foi encerrado\n");
    EXPECT_FALSE(fs::exists(project / "ps2recomp/logs/game.lock")) << "nothing was written in the project";
}

}  // namespace
