// The launcher's own log: lines in a project only, bounded by rotation, never
// through a link or into a special file; the game's last ending read back;
// the desktop tools that show a message when the window cannot open.
#include "launcher/desktop_notice.h"
#include "launcher/launcher_log.h"
#include "launcher/platform/platform.h"
#include "support/project.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing_support::makeProject;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Relative to the project's root. Rotation keeps the older part under the same name with .1 added.
const std::string kLog = "ps2recomp/logs/launcher.log";

// Counts line ends, so a last line without one would not be included.
size_t lineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(LauncherLog, OneTimedLinePerMessageAndOnlyInAProject) {
    TempDir tmp;
    EXPECT_FALSE(launcher::appendLauncherLog(tmp.path(), "in\u00edcio"));
    EXPECT_FALSE(fs::exists(tmp / "ps2recomp")) << "nothing is created outside a game project";

    makeProject(tmp.path());
    ASSERT_TRUE(launcher::appendLauncherLog(tmp.path(), "in\u00edcio: vers\u00e3o 0.1"));
    // A line end inside a message would break the rule of one line per message. Both the newline
    // and the carriage return are expected back as spaces, which gives "two lines " with a space
    // at its end.
    ASSERT_TRUE(launcher::appendLauncherLog(tmp.path(), "estado: two\nlines\r"));
    const std::string text = readFile(tmp / kLog);
    ASSERT_EQ(lineCount(text), 2u) << text;
    // "2026-12-18 04:20:11 UTC in\u00edcio: vers\u00e3o 0.1"
    EXPECT_EQ(text.substr(19, 5), " UTC ");
    // The time takes 19 characters and " UTC " another 5, so the message starts at 24 and runs up
    // to the first line end.
    EXPECT_EQ(text.substr(24, text.find('\n') - 24), "in\u00edcio: vers\u00e3o 0.1");
    EXPECT_NE(text.find(" UTC estado: two lines \n"), std::string::npos) << text;
}

TEST(LauncherLog, RotatesBeforeItPassesItsLimit) {
    TempDir tmp;
    makeProject(tmp.path());
    const std::string line(1000, 'x');
    // Each line costs 1000 characters plus 25: the 24 before the message and its line end. Three
    // files' worth of such lines forces more than one rotation, which shows that the old .1 is
    // replaced and no .2 appears.
    const size_t per_file = launcher::kLauncherLogLimit / (line.size() + 25);
    for (size_t i = 0; i < per_file * 3; ++i) ASSERT_TRUE(launcher::appendLauncherLog(tmp.path(), line));
    ASSERT_TRUE(launcher::appendLauncherLog(tmp.path(), "the last line"));
    EXPECT_LE(fs::file_size(tmp / kLog), launcher::kLauncherLogLimit);
    EXPECT_LE(fs::file_size(tmp / (kLog + ".1")), launcher::kLauncherLogLimit);
    EXPECT_GT(fs::file_size(tmp / (kLog + ".1")), launcher::kLauncherLogLimit / 2) << "the older half is kept";
    EXPECT_FALSE(fs::exists(tmp / (kLog + ".2")));
    const std::string text = readFile(tmp / kLog);
    EXPECT_NE(text.find("the last line\n"), std::string::npos);
}

TEST(LauncherLog, AFolderInTheRotationsPlaceNeverStopsTheLog) {
    TempDir tmp;
    makeProject(tmp.path());
    // A folder that is not empty now has the name the rotation needs, and a file cannot be renamed
    // over a folder.
    writeFile(tmp / (kLog + ".1") / "notas.txt", "do jogador");
    const std::string line(1000, 'x');
    const size_t per_file = launcher::kLauncherLogLimit / (line.size() + 25);
    for (size_t i = 0; i < per_file * 3; ++i) ASSERT_TRUE(launcher::appendLauncherLog(tmp.path(), line));
    ASSERT_TRUE(launcher::appendLauncherLog(tmp.path(), "still logging"));
    // The limit still holds although the older lines cannot be set aside under .1.
    EXPECT_LE(fs::file_size(tmp / kLog), launcher::kLauncherLogLimit);
    EXPECT_NE(readFile(tmp / kLog).find("still logging\n"), std::string::npos);
    EXPECT_EQ(readFile(tmp / (kLog + ".1") / "notas.txt"), "do jogador") << "the folder is left as it was";
}

TEST(LauncherLog, NeverThroughALinkNorIntoASpecialFile) {
    TempDir tmp;
    makeProject(tmp.path());
    fs::create_directories(tmp / "ps2recomp/logs");
    writeFile(tmp / "notes.txt", "mine\n");
    fs::create_symlink(tmp / "notes.txt", tmp / kLog);
    EXPECT_FALSE(launcher::appendLauncherLog(tmp.path(), "x"));
    EXPECT_EQ(readFile(tmp / "notes.txt"), "mine\n");

    fs::remove(tmp / kLog);
    // Opening a FIFO for writing waits for a reader unless told not to, so a plain open would hang
    // here.
    ASSERT_EQ(::mkfifo((tmp / kLog).c_str(), 0600), 0);
    EXPECT_FALSE(launcher::appendLauncherLog(tmp.path(), "x")) << "a FIFO with no reader neither blocks nor takes it";
    // The refusal must also leave the object in place, not swap it for a regular file.
    EXPECT_TRUE(fs::is_fifo(tmp / kLog));
}

// Real child processes, ended each way a game ends.
std::string endingOf(const char* script) {
    // The raw status from waitpid is handed on undecoded, because it tells an exit code from a
    // signal. If the shell cannot be run, the child ends with 127.
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", script, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int st = 0;
    ::waitpid(child, &st, 0);
    return launcher::describeEnding(st);
}

TEST(LauncherLog, TheGamesLastEndingIsReadBack) {
    EXPECT_EQ(endingOf("exit 0"), "c\u00f3digo 0");
    EXPECT_EQ(endingOf("exit 3"), "c\u00f3digo 3");
    // Here $$ is the shell itself, so the child really dies by the signal. A shell that merely
    // reported a killed command would exit with 137 (128 + 9).
    EXPECT_EQ(endingOf("kill -KILL $$"), "sinal 9 (SIGKILL)");

    TempDir tmp;
    makeProject(tmp.path());
    EXPECT_TRUE(launcher::lastGameEnding(tmp.path()).how.empty());
    launcher::logGameEnding(tmp.path(), "c\u00f3digo 3");
    // A decoy: the words of an ending stand in the middle of a later message. Code 3 must still be
    // found, so a plain search for the words is not enough.
    launcher::appendLauncherLog(tmp.path(), "estado: the words jogo terminou: c\u00f3digo 7 inside a message");
    launcher::GameEnding ending = launcher::lastGameEnding(tmp.path());
    EXPECT_EQ(ending.how, "c\u00f3digo 3");
    // 19 characters of date and time plus the 4 of " UTC".
    EXPECT_EQ(ending.when.size(), 23u);
    EXPECT_EQ(ending.when.substr(19), " UTC");

    // Moved into launcher.log.1 by the rotation, it is still found.
    const std::string line(4000, 'y');
    while (!fs::exists(tmp / (kLog + ".1"))) ASSERT_TRUE(launcher::appendLauncherLog(tmp.path(), line));
    // The loop above stops at the first rotation, since another one would replace launcher.log.1
    // and lose the ending with it.
    EXPECT_EQ(launcher::lastGameEnding(tmp.path()).how, "c\u00f3digo 3");
}

// Fake desktop tools that write their name and arguments, one a line, and
// end as told: 0, 1, or still open until the test lets them go.
struct FakeTools {
    // Declared first because the paths below are built from it, and so destroyed last.
    TempDir tmp;
    fs::path bin = tmp / "bin";
    fs::path calls = tmp / "calls";
    fs::path hold = tmp / "hold";
    FakeTools() { fs::create_directories(bin); }
    // Lets a tool that is still open leave its loop; this happens before the temporary folder is
    // removed.
    ~FakeTools() { fs::remove(hold); }
    void add(const std::string& name, const std::string& ending) {
        // An argument's own line ends become "|", so each argument is one line.
        std::string script = "#!/bin/sh\n{ basename \"$0\"; for a in \"$@\"; do printf '  %s\\n' \"$(printf %s \"$a\" | tr '\\n' '|')\"; done; } >>'" +
                             calls.string() + "'\n";
        // An open tool polls for the hold file and stays alive as long as it exists, like a window
        // nobody has closed. Other endings go straight into the script as its exit code.
        if (ending == "open") {
            writeFile(hold, "");
            script += "while [ -e '" + hold.string() + "' ]; do sleep 0.05; done\n";
        } else {
            script += "exit " + ending + "\n";
        }
        writeFile(bin / name, script);
        fs::permissions(bin / name, fs::perms::owner_all);
    }
    std::string called() const {
        std::string names;
        const std::string text = fs::exists(calls) ? readFile(calls) : "";
        // Arguments are written with two leading spaces and names with none, so "zenity", "
        // --title=X", "kdialog" on three lines gives "zenity kdialog ".
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            if (text[start] != ' ') names += text.substr(start, end - start) + " ";
        return names;
    }
};

TEST(DesktopNotice, TriesTheToolsInOrderUntilOneShowsTheMessage) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> tools;  // name, how it ends
        std::string shown_by;
        std::string called;
    };
    // The tools are tried in a fixed order, whatever order they are added in: the fourth case adds
    // xmessage first, yet zenity and kdialog are called and xmessage is not. A tool that exits
    // with 1 passes the turn on, while one that exits with 0 or stays open counts as having shown
    // the message.
    const Case cases[] = {
        {{}, "", ""},
        {{{"notify-send", "0"}, {"zenity", "0"}, {"xmessage", "0"}}, "notify-send", "notify-send "},
        {{{"notify-send", "1"}, {"zenity", "1"}, {"xmessage", "open"}}, "xmessage", "notify-send zenity xmessage "},
        {{{"xmessage", "0"}, {"kdialog", "open"}, {"zenity", "1"}}, "kdialog", "zenity kdialog "},
        {{{"notify-send", "1"}, {"kdialog", "1"}}, "", "notify-send kdialog "},
    };
    for (const Case& c : cases) {
        FakeTools fake;
        for (const auto& [name, ending] : c.tools) fake.add(name, ending);
        // The search must get past a relative folder and end well with one that does not exist;
        // the tools lie between them.
        const std::string path = "relative/bin:" + fake.bin.string() + ":" + (fake.tmp / "missing").string();
        EXPECT_EQ(launcher::showDesktopNotice("Velmora Quenth", "a janela n\u00e3o abriu: <sem tela>", path), c.shown_by);
        EXPECT_EQ(fake.called(), c.called);
    }
}

TEST(DesktopNotice, TheMessageArrivesWholeAndANonExecutableIsSkipped) {
    FakeTools fake;
    fake.add("zenity", "0");
    writeFile(fake.bin / "notify-send", "#!/bin/sh\nexit 0\n");  // not executable: not a tool
    // notify-send comes before zenity and would exit with 0, so it would be the answer if the
    // execute bit were not looked at.
    fs::permissions(fake.bin / "notify-send", fs::perms::owner_read | fs::perms::owner_write);
    const std::string message = "a janela n\u00e3o abriu: \"sem\" <tela> & $DISPLAY";
    EXPECT_EQ(launcher::showDesktopNotice("Velmora Quenth", message, fake.bin.string()), "zenity");
    const std::string calls = readFile(fake.calls);
    // Quotes, angle brackets and $DISPLAY must arrive as typed, in one argument, which shows that
    // no shell expanded the text on the way.
    EXPECT_NE(calls.find("  --text=" + message + "\n"), std::string::npos) << calls;
    EXPECT_NE(calls.find("  --title=Velmora Quenth\n"), std::string::npos) << calls;
}

}  // namespace
