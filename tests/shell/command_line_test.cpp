/*
 * Checks the launcher's command line in three stages: arguments parsed into a command with a path
 * or an error, the help and version texts, and what a command that opens no window writes, with
 * its exit code. The two parsing tests walk tables and compare the fields exactly, so a reworded
 * message must be changed here too. The last test hands runWithoutWindow a ready CommandLine and
 * two temporary files, which keeps it independent of the parser.
 */
#include "app/command_line.h"

#include "launcher/version.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct ParseCase {
    std::vector<std::string> args;
    shell::Command command;
    std::string error;
};

TEST(CommandLine, OptionsPickTheCommandAndAnythingElseIsRefused) {
    using shell::Command;
    // With two commands the message names them in the order given, and repeating one command is
    // refused as well. An option must match whole, so --help= is unknown, while a lone dash counts
    // as a stray argument.
    const ParseCase cases[] = {
        {{}, Command::Window, ""},
        {{"--help"}, Command::Help, ""},
        {{"--version"}, Command::Version, ""},
        {{"--version", "--help"}, Command::Usage, "um comando por vez: --version e --help"},
        {{"--report", "--verify"}, Command::Usage, "um comando por vez: --report e --verify"},
        {{"--extract", "a.iso", "--extract"}, Command::Usage, "um comando por vez: --extract e --extract"},
        {{"--verbose"}, Command::Usage, "opção desconhecida: --verbose"},
        {{"--help", "-x"}, Command::Usage, "opção desconhecida: -x"},
        {{"--help="}, Command::Usage, "opção desconhecida: --help="},
        {{"/home/p/game"}, Command::Usage, "argumento inesperado: /home/p/game"},
        {{"-"}, Command::Usage, "argumento inesperado: -"},
    };
    for (const ParseCase& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const shell::CommandLine line = shell::parseCommandLine(c.args);
        EXPECT_EQ(line.command, c.command);
        EXPECT_EQ(line.error, c.error);
    }
}

// Like ParseCase, with the path an option takes; path is expected empty when an optional one was
// left out and when parsing failed.
struct PathCase {
    std::vector<std::string> args;
    shell::Command command;
    std::string path;
    std::string error;
};

TEST(CommandLine, DiscOptionsTakeTheirPaths) {
    using shell::Command;
    // A path is required by --check, which accepts "-odd name.iso" in spite of its dash, yet
    // --verify in that place counts as a missing path. For --extract and --report the path is
    // optional; --verify takes none, so x.iso is a stray argument.
    const PathCase cases[] = {
        {{"--check", "/d/game.iso"}, Command::Check, "/d/game.iso", ""},
        {{"--check", "-odd name.iso"}, Command::Check, "-odd name.iso", ""},
        {{"--extract"}, Command::Extract, "", ""},
        {{"--extract", "game.iso"}, Command::Extract, "game.iso", ""},
        {{"--verify"}, Command::Verify, "", ""},
        {{"--repair"}, Command::Repair, "", ""},
        {{"--report"}, Command::Report, "", ""},
        {{"--report", "/tmp/r.txt"}, Command::Report, "/tmp/r.txt", ""},
        {{"--verify", "--help"}, Command::Usage, "", "um comando por vez: --verify e --help"},
        {{"--check"}, Command::Usage, "", "--check precisa do caminho da ISO"},
        {{"--check", "--verify"}, Command::Usage, "", "--check precisa do caminho da ISO"},
        {{"--check", ""}, Command::Usage, "", "--check recebeu um caminho vazio"},
        {{"--verify", "x.iso"}, Command::Usage, "", "argumento inesperado: x.iso"},
        {{"--extract", "a.iso", "b.iso"}, Command::Usage, "", "argumento inesperado: b.iso"},
        {{"--CHECK", "a.iso"}, Command::Usage, "", "op\u00e7\u00e3o desconhecida: --CHECK"},
    };
    for (const PathCase& c : cases) {
        std::string joined;
        // Brackets keep an empty argument visible in a failure: --check with an empty path shows
        // as [--check][].
        for (const std::string& a : c.args) joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        const shell::CommandLine line = shell::parseCommandLine(c.args);
        EXPECT_EQ(line.command, c.command);
        EXPECT_EQ(line.path, c.path);
        EXPECT_EQ(line.error, c.error);
        // Ties worksOnTheProject to the order of the Command values: Usage must come before Check,
        // and the other disc commands after it. A value added in between changes what is expected
        // here.
        EXPECT_EQ(shell::worksOnTheProject(line.command), c.command >= Command::Check);
    }
}

TEST(CommandLine, UsageListsEveryOptionInPortuguese) {
    const std::string usage = shell::usageText();
    // Searching backwards from position 0 can match at the very start alone, so this means that
    // the text begins with the line.
    EXPECT_EQ(usage.rfind("Uso: launcher [opção]\n", 0), 0u);
    EXPECT_NE(usage.find("  --help              mostra esta ajuda e sai\n"), std::string::npos) << usage;
    EXPECT_NE(usage.find("  --version           mostra a versão e sai\n"), std::string::npos);
    EXPECT_NE(usage.find("  --extract [ISO]     extrai a ISO"), std::string::npos) << usage;
    EXPECT_NE(usage.find("  --report [ARQUIVO]  grava o relatório"), std::string::npos) << usage;
    EXPECT_NE(usage.find("ISO é a imagem do disco: um arquivo .iso, .chd, .cue, .bin, .img (um .cue com o seu .bin).\n"),
              std::string::npos) << usage;
    EXPECT_NE(usage.find("Saída: 0 tudo certo, 1 problema encontrado ou falha, 2 uso incorreto.\n"), std::string::npos);
}

TEST(CommandLine, VersionNamesTheRevisionOnlyWhenThereIsOne) {
    EXPECT_EQ(shell::versionText("0.1", ""), "Velmora Quenth Launcher 0.1");
    EXPECT_EQ(shell::versionText("0.1", "e468dfd5f08a"), "Velmora Quenth Launcher 0.1 (git e468dfd5f08a)");
    EXPECT_EQ(launcher::kVersion, std::string(LAUNCHER_PROJECT_VERSION));
}

// What each command writes, and where, read back from real files.
TEST(CommandLine, CommandsWithoutAWindowWriteTheirTextAndExitCode) {
    struct RunCase {
        shell::CommandLine line;
        int exit_code;
        std::string out_starts, err_starts;
    };
    const RunCase cases[] = {
        {{shell::Command::Help, ""}, 0, "Uso: launcher", ""},
        {{shell::Command::Version, ""}, 0, "Velmora Quenth Launcher " LAUNCHER_PROJECT_VERSION, ""},
        {{shell::Command::Usage, "opção desconhecida: --x"}, 2, "",
         "launcher: opção desconhecida: --x\n\nUso: launcher"},
    };
    for (const RunCase& c : cases) {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_NE(out, nullptr);
        ASSERT_NE(err, nullptr);
        EXPECT_EQ(shell::runWithoutWindow(c.line, out, err), c.exit_code);
        // Rewinding is needed between writing and reading the same stream. Closing a temporary
        // file also deletes it, so each stream can be read once.
        auto read_all = [](std::FILE* f) {
            std::string text;
            std::rewind(f);
            for (int ch; (ch = std::fgetc(f)) != EOF;) text += static_cast<char>(ch);
            std::fclose(f);
            return text;
        };
        const std::string out_text = read_all(out);
        const std::string err_text = read_all(err);
        EXPECT_EQ(out_text.rfind(c.out_starts, 0), 0u) << out_text;
        EXPECT_EQ(err_text.rfind(c.err_starts, 0), 0u) << err_text;
        // An empty beginning matches any text above, so these two lines are what catches output on
        // the wrong stream.
        EXPECT_EQ(out_text.empty(), c.out_starts.empty());
        EXPECT_EQ(err_text.empty(), c.err_starts.empty());
    }
}

}  // namespace
