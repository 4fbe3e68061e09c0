// The launcher's command line, run as a child process in a project folder on
// real disc images, as a script or a player at a terminal would run it.
#include "support/disc_containers.h"
#include "support/iso_image.h"
#include "support/project.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// One finished run. code is the exit status, or 128 plus the signal that ended the child; it stays
// -1 when the pipes could not be made and nothing ran.
struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// Reads both pipes to their end, so a chatty child never blocks on a full pipe.
void drain(int out_fd, int err_fd, Outcome& run) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not POLLIN alone: a closed pipe may report only POLLHUP,
            // and the read then returns 0 for its end.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // poll skips an entry with a negative descriptor, so the finished pipe no longer
                // wakes the loop while the other is still open. An interrupted read does not come
                // here and is tried again in the next round.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

// An exit with 2 gives 2 and a death by signal 11 gives 139, so a crash cannot pass for one of the
// codes 0, 1 and 2 that the tests expect.
int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The pointers lead into the strings of args, which is why it is taken by reference and must stay
// alive and unchanged until execv. The null at the end is execv's mark for the last argument.
std::vector<char*> argvOf(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// The built launcher in folder dir, its output through pipes.
Outcome launcher(const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), LAUNCHER_EXECUTABLE);
    int out[2], err[2];
    // dup2 gives copies without the close-on-exec flag. So descriptors 1 and 2 live on in the
    // launcher while the original ends close at execv.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // 126 for a folder that cannot be entered and 127 for a launcher that cannot be started
        // stand apart from the launcher's own codes in these tests.
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv = argvOf(args);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    Outcome run;
    // Draining comes before waiting: a child blocked on a full pipe would never exit, and waitFor
    // would never return.
    drain(out[0], err[0], run);
    ::close(out[0]);
    ::close(err[0]);
    run.code = waitFor(pid);
    return run;
}

// The same on a terminal: standard output and error both go to a pseudo-terminal.
Outcome launcherOnTerminal(const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), LAUNCHER_EXECUTABLE);
    int terminal = -1;
    // forkpty makes the terminal the child's standard input, output and error, so both streams
    // land in out and err stays empty. A terminal turns "\n" into "\r\n" by default, so it is
    // easier to look for pieces of the text than for whole lines.
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv = argvOf(args);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Outcome run;
    char buffer[4096];
    ssize_t n = 0;
    // The terminal reports EIO once the child has closed its side.
    while ((n = ::read(terminal, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) run.out.append(buffer, static_cast<size_t>(n));
    ::close(terminal);
    run.code = waitFor(pid);
    return run;
}

// The image path saved in launcher.ini, or empty when there is none. The newline in the search
// ties the key to the start of a line, so an iso= on the very first line is not found. In
// "[x]\niso=/a/b\n" at is 3, the value starts at 8 and its length is 12 - 3 - 5 = 4. Without a
// closing newline the length is huge and substr stops at the end of the text.
std::string settingsIso(const fs::path& project) {
    const std::string ini = readFile(project / "launcher.ini");
    const size_t at = ini.find("\niso=");
    if (at == std::string::npos) return {};
    return ini.substr(at + 5, ini.find('\n', at + 5) - at - 5);
}

// The disc images are built once for the whole suite and are only read by the tests. Each test
// gets its own project folder with its own copy of game.iso, which it may rename, damage or
// replace.
class CommandLine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        images_ = new TempDir();
        // These four files are the "4 arquivos" in the verification messages below; a file added
        // here changes those numbers.
        writeFile(*images_ / "tree/SLUS_909.09", "boot executable");
        writeFile(*images_ / "tree/DATA/LEVEL1.DAT", testing_support::randomBytes(300000, 11));
        writeFile(*images_ / "tree/DATA/SOUND/VOICE.VAG", testing_support::randomBytes(5000, 12));
        writeFile(*images_ / "tree/README.TXT", "Velmora Quenth\n");
        testing_support::makeIsoFromTree(*images_ / "tree", *images_ / "game.iso");
        // A readable image without the boot executable of the first tree, for the cases where the
        // launcher must refuse a valid disc that is another one.
        writeFile(*images_ / "other/OTHER.TXT", "another disc");
        testing_support::makeIsoFromTree(*images_ / "other", *images_ / "other.iso");
    }
    static void TearDownTestSuite() {
        delete images_;
        images_ = nullptr;
    }
    void SetUp() override {
        testing_support::makeProject(project.path());
        fs::copy_file(*images_ / "game.iso", project / "game.iso");
    }

    // A pointer, so that the folder is made and removed with the suite and not with the program's
    // static objects.
    static TempDir* images_;
    TempDir project;
    // Built from project, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    fs::path disc = project / "recomp/disc";
};
TempDir* CommandLine::images_ = nullptr;

// Code 1 covers both a valid image of another disc and something that is no image at all; the
// first line of the output tells them apart.
TEST_F(CommandLine, CheckJudgesTheImage) {
    writeFile(project / "notes.txt", "not a disc");
    struct Case {
        std::string path;
        int code;
        std::string first_line;
    } cases[] = {
        {"game.iso", 0, "Velmora Quenth (NTSC-U) \u00b7 SLUS-90909"},
        {(*images_ / "other.iso").string(), 1, "ISO v\u00e1lida, mas n\u00e3o parece ser Velmora Quenth (SLUS-90909)"},
        {"notes.txt", 1, "N\u00e3o \u00e9 uma imagem ISO 9660"},
        {"missing.iso", 1, "Arquivo n\u00e3o encontrado"},
        {"a-folder.iso", 1, "\u00c9 uma pasta, n\u00e3o uma imagem de disco"},
        {"a-fifo.iso", 1, "\u00c9 um FIFO, n\u00e3o uma imagem de disco"},
        {"/dev/null", 1, "N\u00e3o \u00e9 um arquivo comum"},
    };
    fs::create_directories(project / "a-folder.iso");
    // A plain open for reading on a FIFO waits for a writer, and none comes here. The launcher has
    // to look at the kind of file first, or this case would hang.
    ASSERT_EQ(::mkfifo((project / "a-fifo.iso").c_str(), 0644), 0);
    for (const Case& c : cases) {
        const Outcome run = launcher(project.path(), {"--check", c.path});
        EXPECT_EQ(run.code, c.code) << c.path;
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.first_line) << c.path;
    }
    EXPECT_FALSE(fs::exists(project / "launcher.ini")) << "a check touches nothing";
}

// The formats players keep discs in work the same from the terminal.
TEST_F(CommandLine, CheckAndExtractAChdAndACueSheet) {
    const fs::path chd = project / "game.chd";
    testing_support::chdman("createcd -i '" + (project / "game.iso").string() + "' -o '" + chd.string() + "'");
    // The same image as raw sectors. The sheet names game.bin without a folder, so the two files
    // have to lie side by side.
    writeFile(project / "cd" / "game.bin",
              testing_support::rawSectors(readFile(project / "game.iso"), testing_support::RawMode::mode2_form1));
    writeFile(project / "cd" / "game.cue", testing_support::cueSheet("game.bin", "MODE2/2352"));
    // The second round extracts while the first round's complete tree is in place, so it also
    // covers replacing a tree.
    for (const auto& [image, format] : {std::pair<fs::path, std::string>{chd, "CHD"}, {project / "cd" / "game.cue", "BIN/CUE"}}) {
        SCOPED_TRACE(format);
        Outcome run = launcher(project.path(), {"--check", image.string()});
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "Velmora Quenth (NTSC-U) \u00b7 SLUS-90909 \u00b7 " + format);
        run = launcher(project.path(), {"--extract", image.string()});
        ASSERT_EQ(run.code, 0) << run.err;
        // Compared inside EXPECT_TRUE, so a failure does not print 300,000 random bytes. The same
        // size and second argument as in SetUpTestSuite give the same bytes again.
        EXPECT_TRUE(readFile(disc / "DATA" / "LEVEL1.DAT") == testing_support::randomBytes(300000, 11));
        run = launcher(project.path(), {"--verify"});
        EXPECT_EQ(run.out, "Todos os 4 arquivos conferem\n");
    }
    // Cut only now, because the loop above needs the whole file.
    fs::resize_file(chd, fs::file_size(chd) / 2);
    const Outcome run = launcher(project.path(), {"--check", chd.string()});
    EXPECT_EQ(run.code, 1);
    // rfind from position 0 can match only at the start, so this tests a prefix and leaves the
    // rest of the message free.
    EXPECT_EQ(run.out.rfind("O arquivo CHD est\u00e1 incompleto", 0), 0u) << run.out;
}

// The four cases are a missing value, an unknown option, an argument too many and two options at
// once. The help goes to standard error here, so a script reading standard output gets nothing.
TEST_F(CommandLine, UsageErrorsExitWithTwoAndTheHelp) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--check"}, {"--nope"}, {"--verify", "extra"},
                                          {"--report", "--verify"}}) {
        const Outcome run = launcher(project.path(), args);
        EXPECT_EQ(run.code, 2) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_NE(run.err.find("Uso: launcher [op\u00e7\u00e3o]"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.rfind("launcher: ", 0), 0u) << run.err;
    }
}

// One long story in which each step starts from the state the last one left: nothing extracted,
// extracted, damaged, image missing, repaired. Steps cannot be moved or taken out alone.
TEST_F(CommandLine, ExtractVerifyAndRepairFromTheTerminal) {
    Outcome run = launcher(project.path(), {"--verify"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "Nenhuma extra\u00e7\u00e3o completa em recomp/disc: extraia a ISO primeiro\n");
    // Without a path, --extract turns to the image saved in launcher.ini, and no extraction has
    // saved one yet.
    run = launcher(project.path(), {"--extract"});
    EXPECT_EQ(run.code, 1) << "no image chosen yet";
    EXPECT_EQ(run.err, "Nenhuma ISO escolhida: use --extract ISO\n");
    run = launcher(project.path(), {"--extract", (*images_ / "other.iso").string()});
    EXPECT_EQ(run.code, 1);
    EXPECT_FALSE(fs::exists(disc));

    // The image is named relative to the working folder, but the message and launcher.ini carry it
    // with the project folder in front.
    run = launcher(project.path(), {"--extract", "game.iso"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Extraindo " + (project / "game.iso").string() + " em " + disc.string() +
                           "\nPronto: a ISO n\u00e3o \u00e9 mais necess\u00e1ria\n")
        << "no bar when the output is not a terminal";
    EXPECT_EQ(settingsIso(project.path()), (project / "game.iso").string()) << "the window finds the same image";
    EXPECT_EQ(readFile(disc / "README.TXT"), "Velmora Quenth\n");

    run = launcher(project.path(), {"--verify"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "Todos os 4 arquivos conferem\n");

    // Three kinds of damage: a flipped bit, which leaves the size as it was and shows only in the
    // content, a file cut to 3 bytes, and a file removed. The boot executable stays whole, hence 3
    // of 4.
    std::string level = readFile(disc / "DATA/LEVEL1.DAT");
    level[1000] ^= 1;
    writeFile(disc / "DATA/LEVEL1.DAT", level);
    fs::resize_file(disc / "README.TXT", 3);
    fs::remove(disc / "DATA/SOUND/VOICE.VAG");
    // The missing file comes first although DATA/LEVEL1.DAT sorts before it: the listing goes by
    // kind of damage, not by path alone.
    const std::string damaged_listing = "faltando  DATA/SOUND/VOICE.VAG\nalterado  DATA/LEVEL1.DAT\nalterado  README.TXT\n"
                                        "Problemas em 3 de 4 arquivos: 1 faltando, 2 alterados\n";
    run = launcher(project.path(), {"--verify"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, damaged_listing);

    // The image gone: the damage is told again, with what a repair needs.
    fs::rename(project / "game.iso", project / "away.iso");
    run = launcher(project.path(), {"--repair"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, damaged_listing);
    EXPECT_EQ(run.err, "Para reparar, a ISO \u00e9 necess\u00e1ria: escolha-a de novo\n");
    // A repair that lacks its image leaves the tree as it found it.
    EXPECT_FALSE(fs::exists(disc / "DATA/SOUND/VOICE.VAG"));

    // Back under the very name saved in launcher.ini, since --repair is given no path and has to
    // find the image there.
    fs::rename(project / "away.iso", project / "game.iso");
    run = launcherOnTerminal(project.path(), {"--repair"});
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("Reparando ["), std::string::npos) << "a bar on a terminal: " << run.out;
    EXPECT_NE(run.out.find("] 100%"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("3 arquivos reparados e conferidos; os outros n\u00e3o foram lidos de novo"), std::string::npos)
        << run.out;
    EXPECT_EQ(readFile(disc / "DATA/LEVEL1.DAT"), readFile(*images_ / "tree/DATA/LEVEL1.DAT"));
    // The repair read only the three damaged files, so a full verification is what shows that all
    // four now match.
    EXPECT_EQ(launcher(project.path(), {"--verify"}).code, 0);
}

TEST_F(CommandLine, ReportGoesIntoTheProjectOrWhereAsked) {
    Outcome run = launcher(project.path(), {"--report"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Relat\u00f3rio salvo em " + (project / "relatorio-de-suporte.txt").string() + "\n");
    const std::string text = readFile(project / "relatorio-de-suporte.txt");
    EXPECT_NE(text.find("\u00daltima verifica\u00e7\u00e3o: n\u00e3o verificado\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Pasta do projeto: "), std::string::npos) << text;

    // A given name counts from the working folder, while the default report goes to the project
    // folder: started in sub, the launcher writes sub/meu.txt.
    fs::create_directories(project / "sub");
    run = launcher(project / "sub", {"--report", "meu.txt"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(fs::exists(project / "sub/meu.txt"));
    run = launcher(project.path(), {"--report", "no/such/folder/r.txt"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err,
              "N\u00e3o foi poss\u00edvel gravar " + (project / "no/such/folder/r.txt").string() + ": a pasta n\u00e3o existe\n");
}

// A link is refused even when it leads to a regular file; otherwise the report would replace the
// player's notes through link-to-notes.txt.
TEST_F(CommandLine, ReportOnlyIntoARegularFile) {
    writeFile(project / "notes.txt", "the player's notes");
    fs::create_symlink(project / "notes.txt", project / "link-to-notes.txt");
    fs::create_symlink("/dev/null", project / "link-to-null");
    ASSERT_EQ(::mkfifo((project / "fifo").c_str(), 0644), 0);
    fs::create_directories(project / "folder");
    const std::pair<const char*, const char*> refused[] = {
        {"/dev/null", "n\u00e3o \u00e9 um arquivo comum"}, {"link-to-null", "\u00e9 um link"},
        {"link-to-notes.txt", "\u00e9 um link"},          {"fifo", "n\u00e3o \u00e9 um arquivo comum"},
        {"folder", "\u00e9 uma pasta"},                    {"no/such/folder/r.txt", "a pasta n\u00e3o existe"},
    };
    // Kept to compare the inode afterwards: a report written elsewhere and renamed over /dev/null
    // would leave a regular file with another inode there.
    struct stat null_before {};
    ASSERT_EQ(::stat("/dev/null", &null_before), 0);
    for (const auto& [target, reason] : refused) {
        const Outcome run = launcher(project.path(), {"--report", target});
        EXPECT_EQ(run.code, 1) << target;
        // A relative target is reported with the project folder in front, "fifo" as project /
        // "fifo"; an absolute one is shown as given.
        const fs::path shown = target[0] == '/' ? fs::path(target) : project / target;
        EXPECT_EQ(run.err, "N\u00e3o foi poss\u00edvel gravar " + shown.string() + ": " + reason + "\n") << target;
    }
    struct stat null_after {};
    ASSERT_EQ(::stat("/dev/null", &null_after), 0);
    EXPECT_TRUE(S_ISCHR(null_after.st_mode) && null_after.st_ino == null_before.st_ino) << "the device is untouched";
    EXPECT_EQ(readFile(project / "notes.txt"), "the player's notes");
    EXPECT_TRUE(fs::is_symlink(project / "link-to-null"));
    EXPECT_TRUE(fs::is_fifo(project / "fifo"));
}

TEST_F(CommandLine, ARefusedExtractionKeepsTheSavedImage) {
    ASSERT_EQ(launcher(project.path(), {"--extract", "game.iso"}).code, 0);
    // The copy has the same content as the image in use, so the launcher has no reason to refuse
    // it as a disc and only the lock stands in the way.
    fs::copy_file(project / "game.iso", project / "copy.iso");
    // Another launcher writing a new tree holds its folder's lock.
    fs::create_directories(project / "recomp/disc.partial");
    // flock belongs to this one opening of the folder. The launcher's own opening is a different
    // one and conflicts with it, and the lock must be held until that run has ended.
    const int held = ::open((project / "recomp/disc.partial").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const Outcome run = launcher(project.path(), {"--extract", "copy.iso"});
    ::close(held);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "Outra extra\u00e7\u00e3o est\u00e1 gravando em " + (project / "recomp/disc.partial").string() + "\n");
    EXPECT_EQ(settingsIso(project.path()), (project / "game.iso").string()) << "launcher.ini still names the image in use";
    EXPECT_TRUE(fs::exists(project / "recomp/disc.partial")) << "the other run's folder is left alone";
}

// A folder beside the disc folder that the launcher did not make: --verify
// (whose start finishes a killed swap) and --extract name it and delete nothing.
TEST_F(CommandLine, FoldersBesideTheDiscThatAreNotOursAreNamedAndKept) {
    // A complete tree first, so that --verify has something to pass and its exit code shows the
    // effect of the strange folders alone.
    ASSERT_EQ(launcher(project.path(), {"--extract", "game.iso"}).code, 0);
    // Both folders bear names the launcher uses for its own work, but hold none of the three
    // marker files by which it knows its own.
    writeFile(project / "recomp/disc.old/fotos/ferias.jpg", "praia");
    writeFile(project / "recomp/disc.partial/fotos/ferias.jpg", "praia");
    const std::string kept = " n\u00e3o foi criada pelo launcher (n\u00e3o tem .layout, .extracted nem .extraindo): "
                             "nada foi apagado nela";
    const Outcome verify = launcher(project.path(), {"--verify"});
    // For a verification the strange folder is only a notice on standard error; the extraction
    // below fails because it needs disc.partial for its new tree.
    EXPECT_EQ(verify.code, 0);
    EXPECT_EQ(verify.err, (project / "recomp/disc.old").string() + kept + "\n");
    const Outcome extract = launcher(project.path(), {"--extract", "game.iso"});
    EXPECT_EQ(extract.code, 1);
    // Searched for and not compared whole, which leaves room for other lines, such as one about
    // disc.old.
    EXPECT_NE(extract.err.find((project / "recomp/disc.partial").string() + kept + "; mova-a ou apague-a e extraia de novo\n"),
              std::string::npos) << extract.err;
    EXPECT_EQ(readFile(project / "recomp/disc.old/fotos/ferias.jpg"), "praia");
    EXPECT_EQ(readFile(project / "recomp/disc.partial/fotos/ferias.jpg"), "praia");
}

// The launcher with its standard output into a pipe nobody reads any more.
int launcherIntoClosedPipe(const fs::path& dir, std::vector<std::string> args) {
    // The read end is closed before the fork, so neither process holds it and every write to the
    // pipe fails. Standard error stays the test's own.
    args.insert(args.begin(), LAUNCHER_EXECUTABLE);
    int out[2];
    if (::pipe(out) != 0) return -1;
    ::close(out[0]);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv = argvOf(args);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    return waitFor(pid);
}

TEST_F(CommandLine, AClosedOutputPipeKeepsTheExitCode) {
    // The test itself must survive its own writes into the closed pipe too.
    std::signal(SIGPIPE, SIG_IGN);
    // An ignored signal stays ignored through fork and execv, so the launcher starts with SIGPIPE
    // ignored and meets a failed write instead of a sudden end.
    EXPECT_EQ(launcherIntoClosedPipe(project.path(), {"--extract", "game.iso"}), 0);
    EXPECT_TRUE(fs::exists(disc / ".extracted"));
    EXPECT_EQ(launcherIntoClosedPipe(project.path(), {"--verify"}), 0);
    // The code must still tell failure from success: 1 for the missing image, 0 for the others,
    // though none of their output arrives.
    EXPECT_EQ(launcherIntoClosedPipe(project.path(), {"--check", "missing.iso"}), 1);
    EXPECT_EQ(launcherIntoClosedPipe(project.path(), {"--help"}), 0);
}

TEST_F(CommandLine, TheProjectIsFoundFromAFolderBelowIt) {
    ASSERT_EQ(launcher(project.path(), {"--extract", "game.iso"}).code, 0);
    // Three levels below the project, with no launcher.ini or disc folder of their own, so a
    // passing verification means the launcher searched upwards.
    fs::create_directories(project / "tools/a/b");
    const Outcome run = launcher(project / "tools/a/b", {"--verify"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Todos os 4 arquivos conferem\n");
}

}  // namespace
