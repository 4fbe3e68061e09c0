// The player's files against real faults: files the launcher may not read,
// special files where it expects text, saves killed halfway, values that
// would break the file they are written to.
#include "launcher/app.h"
#include "launcher/file_io.h"
#include "launcher/platform/platform.h"
#include "launcher/settings_text.h"
#include "support/child.h"
#include "support/project.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// The kinds of file that cannot be read as text.
enum class Fault { NoPermission, Fifo, LinkToZero, LinkToRandom, Folder, TooBig };

// Pairs a fault with the words that SCOPED_TRACE prints, so that a failure inside a loop names its
// kind of file.
struct FaultCase {
    Fault fault;
    const char* what;
};

// The tests loop over this table. A new kind of fault needs a row here and a case in makeFault, or
// it is not tried.
const FaultCase kFaults[] = {
    {Fault::NoPermission, "no read permission"}, {Fault::Fifo, "a FIFO"},
    {Fault::LinkToZero, "a link to /dev/zero"},  {Fault::LinkToRandom, "a link to /dev/urandom"},
    {Fault::Folder, "a folder"},                 {Fault::TooBig, "bigger than its cap"},
};

// Puts the fault at path, creating the parent folders first. Only TooBig uses cap, and only
// NoPermission and TooBig use text. A failed ASSERT in here leaves just this helper, and the
// calling test goes on.
void makeFault(Fault fault, const fs::path& path, size_t cap, const std::string& text) {
    fs::create_directories(path.parent_path());
    switch (fault) {
        case Fault::NoPermission:
            writeFile(path, text);
            fs::permissions(path, fs::perms::none);
            break;
        // Opening a FIFO for reading normally waits for a writer, and none comes, so a careless
        // read would hang.
        case Fault::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); break;
        // This file and the next never reach an end, so reading until the end would not finish.
        case Fault::LinkToZero: fs::create_symlink("/dev/zero", path); break;
        case Fault::LinkToRandom: fs::create_symlink("/dev/urandom", path); break;
        case Fault::Folder: fs::create_directory(path); break;
        // Starts with valid text, so the size alone is at fault: 21 bytes of text give a file 22
        // bytes over the cap, with the last line break.
        case Fault::TooBig: writeFile(path, text + std::string(cap, '#') + "\n"); break;
    }
}

// What the fault looks like on disk, to tell that nothing replaced it.
std::string describe(const fs::path& path) {
    // symlink_status looks at the link itself. Following it would describe /dev/zero and miss a
    // link that was replaced by a file.
    const fs::file_status st = fs::symlink_status(path);
    if (fs::is_symlink(st)) return "link to " + fs::read_symlink(path).string();
    if (fs::is_fifo(st)) return "fifo";
    if (fs::is_directory(st)) return "folder";
    // Its permissions are part of the fault: they are lifted only for the read.
    const fs::perms perms = st.permissions();
    // Adds the read right for the owner, and the saved mode goes back right after the read, so
    // describing a file twice gives the same text.
    fs::permissions(path, fs::perms::owner_read, fs::perm_options::add);
    std::string text = readFile(path);
    fs::permissions(path, perms);
    char mode[16];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(perms));
    return "file (mode " + std::string(mode) + ") of " + std::to_string(text.size()) + " bytes: " + text.substr(0, 40);
}

// Runs body in a child process as an ordinary user (root would read anything),
// with a deadline, so that a hang fails the test instead of stopping it.
// Returns body's result, or a description of how the child ended.
std::string asPlayer(const fs::path& project, const std::function<std::string()>& body) {
    // Opens the folders so that the unprivileged child can create and replace files in them. File
    // modes stay as they are, which keeps the NoPermission fault. Links are skipped because
    // changing permissions would reach through to their targets.
    for (auto it = fs::recursive_directory_iterator(project); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_directory() && !it->is_symlink()) fs::permissions(it->path(), fs::perms::all);
    fs::permissions(project, fs::perms::all);
    // The body works on the child's copy of memory, so a gtest check in there would not reach this
    // process. Bodies therefore return "ok" or the reason as a string.
    const testing_support::ChildResult run = testing_support::runInChild([&] {
        // SIGALRM ends the child after a minute, which the code below reports as an end by signal.
        alarm(60);
        // The group must go first: once the user id is no longer root, the process may not change
        // its group. A failure exits with 2 and comes back as "child could not run (2)".
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        return body();
    });
    const int st = run.status;
    // Tested before the exit status, which means something only for a child that ended by itself.
    if (WIFSIGNALED(st)) return "child ended by signal " + std::to_string(WTERMSIG(st)) + " (a hang or a crash)";
    if (WEXITSTATUS(st) != 0) return "child could not run (" + std::to_string(WEXITSTATUS(st)) + ")";
    return run.output;
}

// The App is built while the current folder is the project, which is how it finds its files
// without being given a path.
std::unique_ptr<launcher::App> startIn(const fs::path& project) {
    testing_support::ScopedCwd cwd(project);
    return std::make_unique<launcher::App>();
}

TEST(PlayerFiles, ASettingsFileThatCannotBeReadIsNeverWrittenOver) {
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        testing_support::makeProject(tmp.path());
        // The file asks for resolution 1 and the default is 3, so finding 3 below proves that
        // nothing was taken from it, not even from the readable start of the oversized one.
        makeFault(c.fault, tmp / "launcher.ini", launcher::kIniSizeLimit, "[video]\nresolution=1\n");
        writeFile(tmp / "keymap.ini", "cross=70,32\n");  // the player's bindings, as the runner reads them
        const std::string before = describe(tmp / "launcher.ini");

        const std::string result = asPlayer(tmp.path(), [&] {
            auto app = startIn(tmp.path());
            if (app->settings.resolution != 3) return std::string("not the defaults");
            if (!app->settings_unreadable || app->first_run) return std::string("not seen as unreadable");
            if (app->status.newest().find("launcher.ini") == std::string::npos) return "no word to the player: " + app->status.newest();
            // Changes a value so that save() has something new to write, then the comparison after
            // the child ends shows that it was not written.
            app->settings.resolution = 4;
            app->save();
            return std::string("ok");
        });
        EXPECT_EQ(result, "ok");
        EXPECT_EQ(describe(tmp / "launcher.ini"), before);
        // The key map is readable here but must stay as well: writing it would replace the
        // player's key 70 with the default 88.
        EXPECT_EQ(readFile(tmp / "keymap.ini"), "cross=70,32\n");
    }
}

TEST(PlayerFiles, TheBindingsReachTheGameWhenTheSettingsCannotBeRead) {
    TempDir tmp;
    testing_support::makeProject(tmp.path());
    testing_support::writeRunner(tmp.path(), "#!/bin/sh\nexit 0\n");
    testing_support::writeReadyDisc(tmp.path());
    makeFault(Fault::NoPermission, tmp / "launcher.ini", 0, "[video]\nresolution=1\n");
    writeFile(tmp / "keymap.ini", "cross=70,32\n");
    const std::string before = describe(tmp / "launcher.ini");

    const std::string result = asPlayer(tmp.path(), [&] {
        auto app = startIn(tmp.path());
        if (!app->settings_unreadable) return std::string("not seen as unreadable");
        app->save();
        // Saving and launching differ on purpose: save() leaves the key map alone, while launch()
        // writes the bindings in use, here the defaults, because the game reads them from that
        // file.
        if (readFile(tmp / "keymap.ini") != "cross=70,32\n") return std::string("a save wrote the key map");
        if (!app->launch()) return "no launch: " + app->status.newest();
        return std::string("ok");
    });
    EXPECT_EQ(result, "ok");
    EXPECT_EQ(describe(tmp / "launcher.ini"), before);
    EXPECT_NE(readFile(tmp / "keymap.ini").find("cross=88,32\n"), std::string::npos)
        << "the game reads the bindings in use: " << readFile(tmp / "keymap.ini");
}

TEST(PlayerFiles, AKeymapThatCannotBeReadIsNeverWrittenOver) {
    for (const FaultCase& c : kFaults) {
        if (c.fault == Fault::TooBig) continue;  // the launcher never reads the key map: size is no fault
        SCOPED_TRACE(c.what);
        TempDir tmp;
        testing_support::makeProject(tmp.path());
        // The cap can be 0 because the one fault that uses it was skipped above.
        makeFault(c.fault, tmp / "keymap.ini", 0, "cross=70,32\n");
        const std::string before = describe(tmp / "keymap.ini");
        const std::string result = asPlayer(tmp.path(), [&] {
            auto app = startIn(tmp.path());
            app->save();
            return std::string("ok");
        });
        EXPECT_EQ(result, "ok");
        EXPECT_EQ(describe(tmp / "keymap.ini"), before);
        // One bad file does not hold back the other: launcher.ini is still created, with the
        // default binding on a line of its own.
        EXPECT_NE(readFile(tmp / "launcher.ini").find("\ncross=88,32\n"), std::string::npos) << "the settings are saved";
    }
}

TEST(PlayerFiles, SpecialFilesWhereTextIsReadCountAsUnreadable) {
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        testing_support::makeProject(tmp.path());
        // The manifest names the mod HD and its folder is hd, so the name seen below tells whether
        // the file was read.
        makeFault(c.fault, tmp / "mods/hd/mod.ini", launcher::kIniSizeLimit, "[mod]\nname=HD\n");
        // This file is readable, which leaves the stamp beside it as the one with the fault.
        writeFile(tmp / "recomp/disc/.layout", "PS2XDISC 1 0\n");
        makeFault(c.fault, tmp / "recomp/disc/.extracted", launcher::kStampSizeLimit, "1 1\n");
        // The log is read from its end, whatever its size.
        makeFault(c.fault == Fault::TooBig ? Fault::Fifo : c.fault, tmp / "ps2recomp/logs/runner.log", 0, "");
        const std::string result = asPlayer(tmp.path(), [&] {
            auto app = startIn(tmp.path());
            if (app->mods.size() != 1 || app->mods[0].name != "hd") return std::string("mod not listed with defaults");
            if (app->discReady()) return std::string("a tree without a readable stamp is ready");
            // The call must return with no bytes, without waiting on the FIFO or reading on from
            // an endless device.
            const launcher::FileTail tail = launcher::readFileTail(app->logPath(), 12000);
            if (!tail.bytes.empty()) return std::string("the log tail read a special file");
            return std::string("ok");
        });
        EXPECT_EQ(result, "ok");
    }
}

TEST(PlayerFiles, ReadsStopAtTheirCap) {
    TempDir tmp;
    writeFile(tmp / "exact", std::string(100, 'x'));
    writeFile(tmp / "over", std::string(101, 'x'));
    // The cap is inclusive: 100 bytes pass with a cap of 100, while 101 are refused outright and
    // not cut short.
    EXPECT_EQ(launcher::readFileBytes(tmp / "exact", 100), std::string(100, 'x'));
    std::string why;
    EXPECT_FALSE(launcher::readFileBytes(tmp / "over", 100, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(launcher::readFileBytes(tmp / "missing", 100, &why));
    // why still held the text of the previous refusal, so this also shows that a new failure
    // replaces it.
    EXPECT_EQ(why, launcher::systemReason(ENOENT)) << "the player reads the reason in Portuguese";
}

TEST(PlayerFiles, TemporariesOfKilledSavesAreRemovedAtStart) {
    TempDir tmp;
    testing_support::makeProject(tmp.path());
    {
        // Writes one complete settings file to compare with later, and closes this App before the
        // first fork.
        auto app = startIn(tmp.path());
        app->save();
    }
    const std::string saved = readFile(tmp / "launcher.ini");
    // Savers killed at random moments.
    for (int i = 0; i < 40; ++i) {
        pid_t saver = fork();
        if (saver == 0) {
            auto app = startIn(tmp.path());
            // The child never leaves this loop, so it cannot run on into the rest of the test. It
            // saves unchanged settings, so every complete file has the same bytes.
            for (;;) app->save();
        }
        // Spreads the kills over 2 to 22 milliseconds in a repeatable way: 2000 microseconds for i
        // = 0, 9919 for 1, 17838 for 2 and 5757 for 3.
        usleep(static_cast<useconds_t>(2000 + (i * 7919) % 20000));
        kill(saver, SIGKILL);
        waitpid(saver, nullptr, 0);
    }
    // What a killed save certainly leaves, and what must stay: a save in
    // progress (its lock held by a live process) and files that are not ours.
    writeFile(tmp / "launcher.ini.tmp-Ab3xZ9", "[game]\n");
    // This name and the one before it have six letters or digits after the launcher's own file
    // name, the form that is cleared away. "notours" has seven, and other.ini is not a file of the
    // launcher.
    writeFile(tmp / "keymap.ini.tmp-000000", "cross=1,2\n");
    writeFile(tmp / "launcher.ini.tmp-notours", "x");
    writeFile(tmp / "other.ini.tmp-ABCDEF", "x");
    writeFile(tmp / "launcher.ini.tmp-Live01", "[game]\n");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t writer = fork();
    if (writer == 0) {
        int fd = open((tmp / "launcher.ini.tmp-Live01").c_str(), O_RDWR);
        // The lock belongs to the open file and goes away with the process, so a held lock tells a
        // live save from an abandoned one. The byte is sent only after it is taken.
        flock(fd, LOCK_EX);
        if (write(ready[1], "!", 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char signal_byte = 0;
    // Waits for that byte. Without it the App could start before the lock exists and remove the
    // file.
    ASSERT_EQ(read(ready[0], &signal_byte, 1), 1);

    // The start does the cleaning, so the writer must live until the constructor has returned.
    auto app = startIn(tmp.path());
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    close(ready[0]);
    close(ready[1]);

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(tmp.path()))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos)
            left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    // Live01 has the form of a temporary that would be removed, and stays only because of its
    // lock.
    EXPECT_EQ(left, (std::vector<std::string>{"launcher.ini.tmp-Live01", "launcher.ini.tmp-notours",
                                              "other.ini.tmp-ABCDEF"}));
    EXPECT_FALSE(app->settings_unreadable);
    EXPECT_EQ(readFile(tmp / "launcher.ini"), saved) << "a whole file survived every kill";
}

TEST(PlayerFiles, ALineBreakInAValueNeverChangesTheFile) {
    TempDir tmp;
    testing_support::makeProject(tmp.path());
    // Written as it is into the enabled list, this folder name would add an [input] section and
    // set mouse_sens to 1.
    const std::string hostile = "inj\n[input]\nmouse_sens=1";
    fs::create_directories(tmp / "mods" / hostile);
    writeFile(tmp / "mods" / hostile / "mod.ini", "[mod]\nname=Injetado\n");
    writeFile(tmp / "mods/ok/mod.ini", "[mod]\nname=Ok\n");
    {
        auto app = startIn(tmp.path());
        ASSERT_EQ(app->mods.size(), 2u);
        for (launcher::Mod& mod : app->mods) app->setMod(mod, true);
        EXPECT_TRUE(app->mods[0].enabled) << "switched on for this run";
        // The same attempt through the image path, this time aimed at the resolution.
        app->settings.iso = "/discos/a\n[video]\nresolution=0\n.iso";
        app->save();
    }
    auto app = startIn(tmp.path());
    // Defaults again, 50 and 3: neither the 1 from the folder name nor the 0 from the path was
    // read back as a setting.
    EXPECT_EQ(app->settings.mouse_sens, 50);
    EXPECT_EQ(app->settings.resolution, 3);
    EXPECT_EQ(app->settings.iso, "") << "a path that does not fit on its line is not kept";
    // The mod whose name breaks the line is left out of the saved list, and the ordinary one
    // beside it is kept.
    EXPECT_EQ(app->enabled_mods, "ok");
    const std::string text = readFile(tmp / "launcher.ini");
    // An exact count, so a single extra line would show. A setting added to the file changes this
    // number too.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 57);

    // Everything that fits on a line is kept byte for byte.
    const std::string ordinary = " C:\\jogos\\a=b;#c [d] \t\u00e7\u00e3o.iso";
    // Gathers characters that an ini reader or writer might trim, escape or take as syntax: a
    // leading space, backslashes, an equals sign, comment marks, brackets, a tab and accented
    // letters.
    app->settings.iso = ordinary;
    app->save();
    EXPECT_NE(readFile(tmp / "launcher.ini").find("\niso=" + ordinary + "\n"), std::string::npos);
}

}  // namespace
