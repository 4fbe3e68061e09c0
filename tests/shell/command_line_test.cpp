#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shell::CommandKind;

struct ParseCase {
    std::vector<std::string> args;
    CommandKind kind;
    std::string path;
    std::string error;
};

TEST(CommandLine, OptionsTheirPathsAndUsageErrors) {
    const ParseCase cases[] = {
        {{}, CommandKind::Window, "", ""},
        {{"--check", "/d/game.iso"}, CommandKind::Check, "/d/game.iso", ""},
        {{"--check", "-odd name.iso"}, CommandKind::Check, "-odd name.iso", ""},
        {{"--extract"}, CommandKind::Extract, "", ""},
        {{"--extract", "game.iso"}, CommandKind::Extract, "game.iso", ""},
        {{"--verify"}, CommandKind::Verify, "", ""},
        {{"--repair"}, CommandKind::Repair, "", ""},
        {{"--report"}, CommandKind::Report, "", ""},
        {{"--report", "/tmp/r.txt"}, CommandKind::Report, "/tmp/r.txt", ""},
        {{"--report", "a.txt", "b.txt"}, CommandKind::Usage, "", "Argumento a mais: b.txt (use uma op\u00e7\u00e3o por vez)"},
        {{"--check"}, CommandKind::Usage, "", "--check precisa do caminho da ISO"},
        {{"--check", "--verify"}, CommandKind::Usage, "", "--check precisa do caminho da ISO"},
        {{"--check", ""}, CommandKind::Usage, "", "--check recebeu um caminho vazio"},
        {{"--verify", "x.iso"}, CommandKind::Usage, "", "Argumento a mais: x.iso (use uma op\u00e7\u00e3o por vez)"},
        {{"--extract", "a.iso", "b.iso"}, CommandKind::Usage, "", "Argumento a mais: b.iso (use uma op\u00e7\u00e3o por vez)"},
        {{"--extract", "--repair"}, CommandKind::Usage, "", "Argumento a mais: --repair (use uma op\u00e7\u00e3o por vez)"},
        {{"--verificar"}, CommandKind::Usage, "", "Op\u00e7\u00e3o desconhecida: --verificar"},
        {{"game.iso"}, CommandKind::Usage, "", "Op\u00e7\u00e3o desconhecida: game.iso"},
        {{"--CHECK", "a.iso"}, CommandKind::Usage, "", "Op\u00e7\u00e3o desconhecida: --CHECK"},
    };
    for (const ParseCase& c : cases) {
        std::string joined;
        for (const std::string& arg : c.args) joined += "[" + arg + "]";
        SCOPED_TRACE(joined);
        const shell::Command command = shell::parseCommandLine(c.args);
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.path, c.path);
        EXPECT_EQ(command.error, c.error);
    }
}

}  // namespace
