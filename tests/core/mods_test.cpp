/*
 * Checks how the launcher finds mod packages, remembers which are switched on and runs their
 * hooks. A test lays packages out in a temporary project, then start() builds an App on it, and
 * the test reads the App's list, its status messages and launcher.ini. What a package or settings
 * file holds counts from the next start or scan, so files come first. Two tests let setMod run
 * against something still alive, a slow hook and a running game, and release it through a file in
 * the project.
 */
#include "launcher/app.h"
#include "support/project.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

class Mods : public ::testing::Test {
protected:
    // A second call acts as a restart on the same folder. It destroys the previous App, so
    // references into its mods list must not be used afterwards.
    launcher::App& start() {
        app = testing_support::startApp(tmp.path());
        return *app;
    }
    // Must run before start() or scanMods() for the package to be listed. The folder name is the
    // mod's id, the value that launcher.ini stores.
    void package(const std::string& id, const std::string& manifest) { writeFile(tmp / "mods" / id / "mod.ini", manifest); }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        // A trailing plus marks a mod that is on, so one comparison covers order and state: {"a+",
        // "b"} means a is on and b is off.
        for (const auto& m : app->mods) out.push_back(m.id + (m.enabled ? "+" : ""));
        return out;
    }
    std::string enabledLine() const {
        std::string text = readFile(tmp / "launcher.ini");
        // Returns everything from the key to the end of the file, so the exact comparisons also
        // require this to be the last line. With no such key, substr throws and the test fails.
        return text.substr(text.find("enabled="));
    }
    // Declared before app, so it is destroyed after it: the folder is still there while the App
    // shuts down.
    TempDir tmp;
    std::unique_ptr<launcher::App> app;
};

TEST_F(Mods, DiscoveryManifestsAndOrder) {
    package("z", "[mod]\nname=Zeta\n");
    package("a", "[mod]\nname=alpha\nauthor=Ana\nversion=1.0\ndescription=Texturas\nvirtual_iso=1\n"
                 "[hooks]\non_enable=true\non_disable=false\n[env]\nK=1\nK=2\n");
    package("plain", "# no name\n");
    package("blank", "[mod]\nname=\nvirtual_iso=yes\n");
    // Neither a folder without a manifest nor a loose ini file directly in mods is a package, so
    // seven entries give five mods.
    fs::create_directories(tmp / "mods/no-manifest");
    writeFile(tmp / "mods/file.ini", "[mod]\nname=file\n");
    fs::create_directories(tmp / "elsewhere");
    writeFile(tmp / "elsewhere/mod.ini", "[mod]\nname=Linked\n");
    fs::create_directory_symlink(tmp / "elsewhere", tmp / "mods/link");

    start();
    // The order follows the bytes of the names, capitals before small letters: Z is 90 and a is
    // 97, so Zeta precedes alpha.
    EXPECT_EQ(ids(), (std::vector<std::string>{"blank", "link", "z", "a", "plain"}));  // "", Linked, Zeta, alpha, plain
    const launcher::Mod& a = app->mods[3];
    EXPECT_EQ(a.name, "alpha");
    EXPECT_EQ(a.author, "Ana");
    EXPECT_EQ(a.version, "1.0");
    EXPECT_EQ(a.description, "Texturas");
    EXPECT_TRUE(a.virtual_iso);
    EXPECT_EQ(a.on_enable, "true");
    EXPECT_EQ(a.on_disable, "false");
    // A repeated key is kept twice, in file order, so the environment must stay a list and not
    // become a map.
    EXPECT_EQ(a.env, (launcher::EnvList{{"K", "1"}, {"K", "2"}}));
    EXPECT_EQ(a.dir, (tmp / "mods" / "a").string());
    // A missing name falls back to the folder's name, while a name given as empty stays empty. The
    // blank package also shows that "yes" does not switch virtual_iso on.
    EXPECT_EQ(app->mods[4].name, "plain");
    EXPECT_EQ(app->mods[0].name, "");
    EXPECT_FALSE(app->mods[0].virtual_iso);
    // The linked package keeps the path inside mods, not the path of the folder the link leads to.
    EXPECT_EQ(app->mods[1].dir, (tmp / "mods" / "link").string());
}

TEST_F(Mods, EnabledListIsSplitAtCommasOnly) {
    for (const char* id : {"a", "b", "c", "x,y"}) package(id, "[mod]\n");
    // Splits into "a", " b", "x" and "y". The space stays part of the second entry, so it does not
    // match b, and no piece equals "x,y".
    writeFile(tmp / "launcher.ini", "[mods]\nenabled=a, b,x,y\n");
    start();
    EXPECT_EQ(ids(), (std::vector<std::string>{"a+", "b", "c", "x,y"}));
    // A comma in a folder name works for this run but cannot come back after a restart.
    app->setMod(app->mods[3], true);
    EXPECT_EQ(enabledLine(), "enabled=a,x,y\n");
    start();
    EXPECT_EQ(ids(), (std::vector<std::string>{"a+", "b", "c", "x,y"}));
}

TEST_F(Mods, FirstRunWithAModsFolderWritesTheSettingsAtOnce) {
    fs::create_directories(tmp / "mods");
    start();
    // An existing mods folder is enough to make this no first run, even with no settings file.
    EXPECT_FALSE(app->first_run);
    EXPECT_TRUE(fs::exists(tmp / "launcher.ini"));
    EXPECT_TRUE(fs::exists(tmp / "keymap.ini"));
}

TEST_F(Mods, FirstRunWithoutModsFolderWritesNothingYet) {
    start();
    EXPECT_TRUE(app->first_run);
    EXPECT_TRUE(app->mods.empty());
    EXPECT_FALSE(fs::exists(tmp / "launcher.ini"));
}

TEST_F(Mods, HooksRunFromTheProjectAndFailuresChangeNothing) {
    package("good", "[mod]\nname=Good\n[hooks]\non_enable=echo on > hook-ran\non_disable=rm hook-ran\n");
    package("bad", "[mod]\nname=Bad\n[hooks]\non_enable=exit 3\n");
    package("killed", "[mod]\nname=Killed\n[hooks]\non_enable=kill -KILL $$\n");
    package("none", "[mod]\nname=None\n");
    start();
    const fs::path before = fs::current_path();
    // These references point into app->mods and hold only while the list is not rebuilt. Sorted by
    // name it is Bad, Good, Killed, None.
    launcher::Mod& bad = app->mods[0];
    launcher::Mod& good = app->mods[1];
    launcher::Mod& killed = app->mods[2];
    launcher::Mod& none = app->mods[3];

    app->setMod(good, true);
    EXPECT_TRUE(good.enabled);
    // The hook wrote to a relative path and the file landed in the project, yet the launcher's own
    // folder is unchanged.
    EXPECT_EQ(readFile(tmp / "hook-ran"), "on\n");
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_EQ(enabledLine(), "enabled=good\n");

    const std::string saved = readFile(tmp / "launcher.ini");
    app->setMod(bad, true);
    EXPECT_FALSE(bad.enabled);
    EXPECT_EQ(app->status.newest(), "O mod \"Bad\" falhou ao ativar (c\u00f3digo 3)") << "the hook's own exit code";
    EXPECT_EQ(bad.failure, "Falhou ao ativar (c\u00f3digo 3)") << "its card says so too";
    EXPECT_EQ(readFile(tmp / "launcher.ini"), saved);
    // In the hook $$ is the shell's own process id, so the shell kills itself and leaves a signal
    // to report instead of an exit code.
    app->setMod(killed, true);
    EXPECT_FALSE(killed.enabled);
    EXPECT_EQ(app->status.newest(), "O mod \"Killed\" falhou ao ativar (encerrado pelo sinal 9, SIGKILL)");
    EXPECT_EQ(bad.failure, "Falhou ao ativar (c\u00f3digo 3)") << "until that mod's next switch";

    app->setMod(none, true);
    EXPECT_TRUE(none.enabled);
    EXPECT_EQ(enabledLine(), "enabled=good,none\n");

    app->setMod(good, false);
    EXPECT_FALSE(fs::exists(tmp / "hook-ran"));
    EXPECT_EQ(enabledLine(), "enabled=none\n");
    app->setMod(good, false);  // rm of a missing file fails: the switch stays off, message says so
    // rfind with position 0 tests for a prefix. The number is left open because it is whatever rm
    // returns.
    EXPECT_EQ(app->status.newest().rfind("O mod \"Good\" falhou ao desativar (c\u00f3digo ", 0), 0u) << app->status.newest();
    EXPECT_EQ(bad.failure, "Falhou ao ativar (c\u00f3digo 3)");
    // setMod takes the hook from the Mod in memory, so with the command cleared nothing is left to
    // fail.
    bad.on_enable.clear();
    app->setMod(bad, true);
    EXPECT_TRUE(bad.enabled);
    EXPECT_EQ(bad.failure, "") << "gone with the next switch";
}

// Waits for a file with a generous deadline.
bool appears(const fs::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST_F(Mods, AHookNeverMovesTheLaunchersFolder) {
    // The hook runs in the project, and holds on until the test lets it go.
    package("slow", "[mod]\nname=Slow\n[hooks]\non_enable=pwd >hook-folder; while [ ! -e release ]; do sleep 0.01; done\n");
    start();
    const fs::path before = fs::current_path();
    // If the test already ran inside the project, an unchanged folder would prove nothing.
    ASSERT_NE(before, tmp.path());
    std::thread hook([&] { app->setMod(app->mods[0], true); });
    const bool started = appears(tmp / "hook-folder");
    // Meanwhile the other threads (extraction, browser) resolve relative paths against this.
    const fs::path during = fs::current_path();
    writeFile(tmp / "release", "");
    hook.join();
    // Asserted only after the release and the join: returning earlier would destroy a joinable
    // thread, which ends the whole test program.
    ASSERT_TRUE(started);
    EXPECT_EQ(during, before);
    // Read after the join, because the shell creates this file before pwd has written to it.
    EXPECT_EQ(readFile(tmp / "hook-folder"), tmp.path().string() + "\n");
    EXPECT_TRUE(app->mods[0].enabled);
}

TEST_F(Mods, NoModIsSwitchedWhileTheGameRuns) {
    package("tex", "[mod]\nname=Texturas\n[hooks]\non_enable=touch hook-ran\n");
    testing_support::writeRunnerUntilReleased(tmp.path());
    testing_support::writeReadyDisc(tmp.path());
    start();
    ASSERT_TRUE(app->launch()) << app->status.newest();
    app->setMod(app->mods[0], true);
    EXPECT_FALSE(app->mods[0].enabled);
    EXPECT_EQ(app->status.newest(), "Os mods podem ser trocados quando o jogo terminar");
    EXPECT_EQ(app->mods[0].failure, "Os mods podem ser trocados quando o jogo terminar");
    EXPECT_FALSE(fs::exists(tmp / "hook-ran")) << "no hook ran under the game";

    fs::remove(tmp / "keep-running");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app->running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(app->pid, 0);
    app->setMod(app->mods[0], true);
    EXPECT_TRUE(app->mods[0].enabled) << "once the game has ended";
    EXPECT_TRUE(fs::exists(tmp / "hook-ran"));
}

TEST_F(Mods, RescanDropsRemovedPackagesAndKeepsThisRunsChoices) {
    package("one", "[mod]\nname=One\n");
    package("two", "[mod]\nname=Two\n");
    writeFile(tmp / "launcher.ini", "[mods]\nenabled=one\n");
    start();
    // Both are on after this call, and the next one leaves only Two. That is the reverse of what
    // launcher.ini said at the start, so the rescan cannot pass by going back to it.
    app->setMod(app->mods[1], true);
    app->setMod(app->mods[0], false);
    fs::remove_all(tmp / "mods/one");
    app->scanMods();
    EXPECT_EQ(ids(), (std::vector<std::string>{"two+"}));
    app->save();
    EXPECT_EQ(enabledLine(), "enabled=two\n");
}

}  // namespace
