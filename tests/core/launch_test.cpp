#include "core/launch_fixture.h"
#include "launcher/launcher_log.h"
#include "launcher/settings_text.h"
#include "support/iso_image.h"

#include <functional>
#include <map>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

extern char** environ;

namespace {

using namespace launch_fixture;

TEST_F(Launch, StartsTheRunnerWithItsContract) {
    writeFile(tmp / "recomp/diagnostics/gs-dump/cena.request", "");
    writeFile(tmp / "ps2recomp/logs/runner.log", std::string(5000, 'o'));  // last run's log
    app->settings.show_fps = true;
    ASSERT_TRUE(app->launch());
    EXPECT_EQ(app->status.newest(), "Jogo em execu\u00e7\u00e3o");
    EXPECT_NE(app->pid, 0);
    waitEnd();
    EXPECT_EQ(app->status.newest(), kEnded);

    const std::string root = tmp.path().string();
    const std::string text = log();
    // With position 0, rfind can match only at the very start, so this is a prefix check. The
    // runner got one argument, the boot file's absolute path, and was started in the project's
    // root.
    EXPECT_EQ(text.rfind("argc=1\narg=" + root + "/orig/SLUS_909.09\ncwd=" + root + "\nrequest=absent\n", 0), 0u)
        << text;
    // Eleven letters in a row are enough to betray the 5000 written above, and too many to turn up
    // in ordinary output.
    EXPECT_EQ(text.find('o' + std::string(10, 'o')), std::string::npos) << "the log is truncated at each start";
    // The newline on both sides makes each entry match as a whole line, so a value of 1 is not
    // satisfied by 10.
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
    // The test process plays the launcher, so this is what the game would inherit. The setting has
    // to replace the entry, not sit beside it: with two entries of one name, which one a program
    // reads is not certain. Hence the second check, that zz appears nowhere.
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
    EXPECT_EQ(app->status.newest(), kFailed);
    EXPECT_EQ(launcher::lastGameEnding(tmp.path()).how, "c\u00f3digo 1") << "the launcher's log keeps how it ended";

    // The sleep keeps the game alive through the second launch and the stop. The ending must then
    // come from the signal, as the runner does not reach its exit line.
    writeFile(tmp / "runner-exit", "0");
    writeFile(tmp / "runner-sleep", "30");
    ASSERT_TRUE(app->launch());
    const auto pid = app->pid;
    EXPECT_TRUE(app->launch()) << "a second launch while running changes nothing";
    EXPECT_EQ(app->pid, pid);
    EXPECT_EQ(app->status.newest(), "Jogo em execu\u00e7\u00e3o");
    // Stopping is only a request: the status changes at once, but the pid stays until running()
    // has seen the process end. An end by SIGTERM after a stop counts as a normal ending, unlike
    // exit code 1 above.
    app->stop();
    EXPECT_EQ(app->status.newest(), kStopping);
    EXPECT_EQ(app->pid, pid);
    waitEnd();
    EXPECT_EQ(app->status.newest(), kEnded);
    EXPECT_EQ(launcher::lastGameEnding(tmp.path()).how, "sinal 15 (SIGTERM)");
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
    // Each case puts a different kind of object where the lock file belongs, and the reason in
    // brackets must name that kind. The lambdas capture the paths, which is why the struct holds
    // std::function and not a plain pointer.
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
        EXPECT_EQ(app->status.newest(), prefix + c.reason + ")");
        EXPECT_EQ(app->pid, 0);
        EXPECT_FALSE(app->running());
        // This matters most for the link, whose target is the notes file: a lock opened through it
        // would reach the player's text.
        EXPECT_EQ(readFile(elsewhere), "the player's notes");
        fs::permissions(logs, fs::perms::owner_all);
        // Removes the link itself and not its target, and copes with a folder too. The name must
        // be free again, or the next case could not create its own object there.
        fs::remove_all(lock);
    }
    EXPECT_EQ(starts(), 0u);
}

// The test's standard output sent into a file for one scope, as the game inherits it.
class CapturedStdout {
public:
    // Works on descriptor 1 and not on the stdout stream, because a child process inherits
    // descriptors. The flush comes first so that text already buffered goes to the old output and
    // not into the file. The extra descriptor can be closed at once, since 1 now refers to the
    // same open file.
    explicit CapturedStdout(const fs::path& file) {
        std::fflush(stdout);
        saved_ = dup(1);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        close(fd);
    }
    // Flushes before switching back, so that text printed inside the scope still lands in the
    // file.
    ~CapturedStdout() {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

private:
    // A duplicate of the original standard output, owned by this object: the destructor puts it
    // back on 1 and closes it.
    int saved_;
};

TEST_F(Launch, ALogThatIsNotTheGamesOwnFileIsLeftAlone) {
    const fs::path log_file = tmp / "ps2recomp/logs/runner.log";
    const fs::path notes = tmp / "notes.txt";
    struct Case {
        const char* what;
        void (*arrange)(const fs::path& notes, const fs::path& log);
    };
    // The second case is the harder one. A hard link is a regular file like any other, so turning
    // away symbolic links is not enough, and truncating runner.log would empty notes.txt because
    // both names share one inode.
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
            // The capture has to be in place before launch, since the child takes descriptor 1 as
            // it is at that moment. Waiting inside the scope means the output is complete when it
            // is read below.
            CapturedStdout out(tmp / "launcher-output");
            ASSERT_TRUE(app->launch());
            waitEnd();
        }
        EXPECT_EQ(app->status.newest(), kEnded);
        EXPECT_EQ(readFile(notes), "the player's notes");
        EXPECT_EQ(readFile(tmp / "launcher-output").rfind("argc=1\n", 0), 0u) << "the game kept the launcher's output";
        // Drops only the extra name; the notes file stays, and the next case can create runner.log
        // anew.
        fs::remove(log_file);
    }
}

TEST_F(Launch, SpecialLogFileAndNamelessModVariable) {
    fs::create_directories(tmp / "ps2recomp/logs");
    // Opening a FIFO for writing normally blocks until someone reads it, and nobody does here, so
    // a plain open would hang the launch.
    ASSERT_EQ(mkfifo((tmp / "ps2recomp/logs/runner.log").c_str(), 0644), 0);
    writeFile(tmp / "mods/env/mod.ini", "[env]\n=x\nGOOD=1\n");
    app->scanMods();
    ASSERT_EQ(app->mods.size(), 1u);
    app->setMod(app->mods[0], true);
    ASSERT_TRUE(app->launch()) << "a FIFO in the log's place does not hold the start";
    waitEnd();
    EXPECT_EQ(app->status.newest(), kEnded);
    EXPECT_EQ(starts(), 1u);

    // The first run left no log to read, so its start was counted through runner-starts. A second
    // run with the name free gives a real log in which the mod's variables can be looked up.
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
    EXPECT_EQ(app->status.newest(), refused + "sem permiss\u00e3o de execu\u00e7\u00e3o" + where);

    writeFile(runner, "not a program\n");
    // With the execute bits set, permissions no longer give the file away. Its content has to: it
    // has neither a #! line nor a program header.
    fs::permissions(runner, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    EXPECT_EQ(app->runnerProblem(), "n\u00e3o \u00e9 um programa deste sistema");
    EXPECT_FALSE(app->launch());
    EXPECT_EQ(app->status.newest(), refused + "n\u00e3o \u00e9 um programa deste sistema" + where);
    EXPECT_EQ(app->pid, 0);
    EXPECT_EQ(starts(), 0u);

    // A script whose interpreter is missing passes the look and fails at the start: exit 127.
    writeFile(runner, "#!/nonexistent/interpreter\n");
    EXPECT_EQ(app->runnerProblem(), "");
    // The child was created and failed to run the program, yet launch still reports false and
    // leaves pid at 0. The attempt is logged like any other ending, with code 127.
    EXPECT_FALSE(app->launch());
    EXPECT_EQ(app->status.newest().rfind("O jogo n\u00e3o foi iniciado: o motor do jogo n\u00e3o p\u00f4de ser executado: ", 0), 0u)
        << app->status.newest();
    EXPECT_EQ(launcher::lastGameEnding(tmp.path()).how, "c\u00f3digo 127");
    EXPECT_EQ(app->pid, 0);
}

TEST_F(Launch, ProjectFolderThatCannotBeEnteredEndsWith126) {
    // This path names the project for the launcher's own thread only: in the
    // child it does not exist, so its change of folder fails.
    testing_support::ScopedCwd cwd(tmp.path());
    // The word self is resolved by whichever process uses the path. If the test is process 100 and
    // its thread is 100, the launcher reads /proc/100/task/100/cwd, which leads to the project. In
    // a child numbered 101 the same text means /proc/101/task/100/cwd, and that process has no
    // thread 100.
    app->root = "/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/cwd";
    ASSERT_TRUE(app->runnerExists());
    EXPECT_FALSE(app->launch());
    EXPECT_EQ(app->status.newest().rfind("O jogo n\u00e3o foi iniciado: a pasta do projeto n\u00e3o p\u00f4de ser aberta: ", 0), 0u)
        << app->status.newest();
    // Code 126 marks a failed change of folder and 127 a program that could not be run, so the
    // launcher's log tells the two apart.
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
    // The steps run on one project and lean on each other: the second brings back the runner that
    // the first moved away, and the fifth relies on the marker removed by the fourth. They cannot
    // be reordered or run alone.
    const Step steps[] = {
        {[&] { fs::rename(runner, tmp / "runner.bak"); },
         "Runtime n\u00e3o encontrado. Compile o runtime primeiro (ps2recomp/rebuild_ee.sh)."},
        {[&] {
             fs::rename(tmp / "runner.bak", runner);
             // Only the flag is set and no worker is started, which is enough for launch to
             // refuse. The next step clears it by hand.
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
             // No launch in this test has got as far as copying the boot file, so without its
             // source orig/ stays empty of it. The message names that destination path.
             fs::remove(tmp / "recomp/disc/SLUS_909.09");
         },
         "ELF n\u00e3o encontrado: " + (tmp / "orig/SLUS_909.09").string()},
    };
    for (const Step& step : steps) {
        step.arrange();
        EXPECT_FALSE(app->launch());
        EXPECT_EQ(app->status.newest(), step.status);
        EXPECT_EQ(app->pid, 0);
    }
    // The third step cleared this flag, so finding it still false shows that the refused launches
    // after it began no extraction.
    EXPECT_FALSE(app->extracting);
}

TEST_F(Launch, ANotReadyDiscStartsTheExtractionInstead) {
    fs::remove(tmp / "recomp/disc/.extracted");
    testing_support::writeBootImage(tmp / "game.iso", "SLUS_909.09");
    app->settings.iso = (tmp / "game.iso").string();
    EXPECT_FALSE(app->launch());
    EXPECT_EQ(app->status.newest(), "Extraindo o disco para recomp/disc (s\u00f3 na primeira vez)\u2026");
    EXPECT_EQ(app->extractions_started, 1u);
    // The worker must have finished before its error is read. A thread that has ended stays
    // joinable until it is joined, so the check also holds for a quick extraction.
    if (app->worker.joinable()) app->worker.join();
    EXPECT_EQ(app->extractError(), "");
    EXPECT_EQ(app->pid, 0);
    EXPECT_FALSE(fs::exists(tmp / "ps2recomp/logs/runner.log"));
}

// JOGAR opens no image on the interface thread: an image that is not the disc
// fails its extraction at once, with the reason, and nothing runs.
TEST_F(Launch, AnImageThatIsNotTheDiscFailsItsExtractionWithTheReason) {
    fs::remove(tmp / "recomp/disc/.extracted");
    // An ISO 9660 image has its first volume descriptor in sector 16, at 16 x 2048 = 32768, and it
    // ends at 34816. With 40000 bytes there is something to read at that place, but it is all x.
    writeFile(tmp / "other-game.iso", std::string(40000, 'x'));
    app->settings.iso = (tmp / "other-game.iso").string();
    EXPECT_FALSE(app->launch());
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
    // Repair returns nothing to check here, so the verifying flag shows whether it began.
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
    // For "A=1\0B=x=y\0" the first entry ends at 3 and the next begins at 4; it splits at its
    // first equals sign into B and x=y. A last entry without a NUL runs to the end of the bytes,
    // and a repeated name keeps its last value.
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
    // Clears what enabling the mod may have left, so that an on-hook file found at the end must
    // come from a start.
    fs::remove(tmp / "on-hook");
    launcher::Settings& s = app->settings;
    // The video options are moved away from a fresh record, while language, device, keys and debug
    // switches are set as well: a safe start must reset the first group and keep the second.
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
    EXPECT_EQ(app->status.newest(), kFailed);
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
    // s refers to the model's own settings, so the swap lends the expected record to buildEnv and
    // the second swap returns the real one. The mod's flag is set directly, because setMod could
    // run its hooks.
    std::swap(s, expected_settings);
    app->mods[0].enabled = false;
    const launcher::EnvList expected = app->buildEnv();
    app->mods[0].enabled = true;
    std::swap(s, expected_settings);
    EXPECT_EQ(app->buildSafeEnv(), expected);

    writeFile(tmp / "runner-exit", "0");
    // The raw block shows what the process was given when it started. The output of env would also
    // contain what the shell itself adds or changes.
    writeFile(tmp / "runner-environ", (tmp / "environ.bin").string());
    ASSERT_TRUE(app->launchSafe());
    EXPECT_EQ(app->status.newest(), "Jogo em execu\u00e7\u00e3o sem mods");
    EXPECT_FALSE(app->last_run_failed);
    waitEnd();
    EXPECT_EQ(app->status.newest(), kEnded);

    // Exactly the launcher's own environment with the safe list set on it.
    std::map<std::string, std::string> wanted;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        wanted[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
    }
    // The whole maps are compared, so a variable lost or added on the way fails the test, not just
    // a wrong value.
    for (const auto& [name, value] : expected) wanted[name] = value;
    const auto got = environmentBlock(readFile(tmp / "environ.bin"));
    EXPECT_EQ(got, wanted);
    // Fixed values catch a mistake that buildEnv and buildSafeEnv might share. Language is en
    // although the mod asks for xx, and the mouse value 12 is the unsaved edit.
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
    // Resolution 0 gives 1280x720 again, where the safe start had 2560x1440, and the mod's xx wins
    // over the en in the settings.
    EXPECT_NE(std::find(normal.begin(), normal.end(), launcher::EnvList::value_type{"PS2X_WINDOW_SIZE", "1280x720"}),
              normal.end());
    EXPECT_NE(std::find(normal.begin(), normal.end(), launcher::EnvList::value_type{"VLQ_LANGUAGE", "xx"}),
              normal.end());
}

TEST_F(Launch, TheGameOutlivesTheLauncher) {
    writeFile(tmp / "runner-sleep", "1");
    writeFile(tmp / "runner-touch", (tmp / "still-here").string());
    // The child plays a launcher that starts the game and goes away. It leaves through _exit, so
    // neither the test framework nor the fixture's clean-up runs a second time there.
    pid_t launcher_process = fork();
    if (launcher_process == 0) {
        bool started = app->launch();
        app.reset();  // the model goes away; the game must not
        _exit(started ? 0 : 1);
    }
    int st = 0;
    waitpid(launcher_process, &st, 0);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    // The runner sleeps for a second before it touches the file. Its absence now and its presence
    // later show that the game went on after the launcher had ended.
    EXPECT_FALSE(fs::exists(tmp / "still-here"));
    // The game is not a child of this process, so it cannot be waited for; the file is polled
    // instead.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(tmp / "still-here") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::exists(tmp / "still-here"));
}

}  // namespace
