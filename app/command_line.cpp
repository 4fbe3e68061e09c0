/*
 * Turns the launcher's arguments into one CommandLine and prints the text of the commands that
 * only print. One table, kOptions, feeds both sides: parseCommandLine matches arguments against
 * its names and usageText lists its rows, so a new row changes both at once. A line that breaks a
 * rule comes back as Command::Usage with the reason in its error, and runWithoutWindow prints that
 * reason above the usage.
 */
#include "app/command_line.h"

#include "launcher/image_browser.h"
#include "launcher/version.h"

#include <algorithm>

namespace shell {

namespace {

// One row of the option table. The path field decides whether the parser looks for a path after
// the name and whether its absence is an error; path_name only labels it in the help.
struct Option {
    std::string_view name;
    Command command;
    std::string_view help;
    enum { None, Required, Optional } path = None;
    std::string_view path_name = "";
};

constexpr Option kOptions[] = {
    {"--help", Command::Help, "mostra esta ajuda e sai"},
    {"--version", Command::Version, "mostra a versão e sai"},
    {"--check", Command::Check, "confere se a ISO é o disco do Velmora Quenth", Option::Required, "ISO"},
    {"--extract", Command::Extract, "extrai a ISO (sem ISO: a das configurações) para recomp/disc", Option::Optional,
     "[ISO]"},
    {"--verify", Command::Verify, "confere os arquivos extraídos e lista os que faltam ou mudaram"},
    {"--repair", Command::Repair, "regrava da ISO só os arquivos danificados"},
    {"--report", Command::Report, "grava o relatório de suporte (sem ARQUIVO: na pasta do projeto)",
     Option::Optional, "[ARQUIVO]"},
};

// A path may begin with one dash, never with two: "--x" after an option is another option.
bool looksLikeOption(const std::string& arg) { return arg.rfind("--", 0) == 0; }

// Builds a fresh CommandLine, so nothing parsed before the mistake reaches the caller.
CommandLine refuse(std::string error) { return CommandLine{Command::Usage, std::move(error)}; }

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    std::string_view first;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const Option* found = nullptr;
        // The whole argument must equal a name, so "--extract=a.iso" matches no row and is refused
        // as an unknown option.
        for (const Option& option : kOptions)
            if (arg == option.name) found = &option;
        if (found == nullptr) {
            if (arg.size() > 1 && arg[0] == '-') return refuse("opção desconhecida: " + arg);
            return refuse("argumento inesperado: " + arg);
        }
        std::string path;
        // With "--extract -a.iso" the path is "-a.iso"; with "--check --verify" nothing is
        // consumed and the missing path is refused below. Advancing i keeps the path from being
        // read as an option on the next turn.
        if (found->path != Option::None && i + 1 < args.size() && !looksLikeOption(args[i + 1])) {
            path = args[++i];
            // An explicitly empty argument is refused here because, further on, an empty path
            // means that none was given: --extract "" would otherwise fall back to the ISO in the
            // settings.
            if (path.empty()) return refuse(std::string(found->name) + " recebeu um caminho vazio");
        }
        if (found->path == Option::Required && path.empty())
            return refuse(std::string(found->name) + " precisa do caminho da ISO");
        // One command per run: which of two was meant is the caller's to say, not ours to guess.
        if (line.command != Command::Window)
            return refuse("um comando por vez: " + std::string(first) + " e " + std::string(found->name));
        first = found->name;
        line.command = found->command;
        line.path = std::move(path);
    }
    return line;
}

std::string usageText() {
    std::string text =
        "Uso: launcher [opção]\n"
        "Abre o launcher do Velmora Quenth. Sem opções, abre a janela; o projeto do jogo\n"
        "é a pasta onde ele é aberto ou a que contém a pasta do launcher.\n"
        "\n"
        "Opções:\n";
    // Every help starts in one column, two spaces past the longest option.
    auto first_column = [](const Option& option) {
        // Appended piece by piece: GCC 12 sees an overlap in "  " + name that is not there (-Wrestrict).
        std::string row = "  ";
        row += option.name;
        if (!option.path_name.empty()) row.append(" ").append(option.path_name);
        return row;
    };
    size_t width = 0;
    // The longest row is "  --report [ARQUIVO]", 20 characters, so the help starts after 22.
    // size() counts bytes, so names and path names must stay ASCII to line up.
    for (const Option& option : kOptions) width = std::max(width, first_column(option).size() + 2);
    for (const Option& option : kOptions) {
        std::string row = first_column(option);
        row.resize(width, ' ');
        text += row + std::string(option.help) + "\n";
    }
    std::string kinds;
    for (const std::string& extension : launcher::imageExtensions()) kinds += (kinds.empty() ? "" : ", ") + extension;
    text += "\nISO é a imagem do disco: um arquivo " + kinds + " (um .cue com o seu .bin).\n";
    text += "\nSaída: 0 tudo certo, 1 problema encontrado ou falha, 2 uso incorreto.\n";
    return text;
}

std::string versionText(std::string_view version, std::string_view revision) {
    std::string text = "Velmora Quenth Launcher " + std::string(version);
    if (!revision.empty()) text += " (git " + std::string(revision) + ")";
    return text;
}

int runWithoutWindow(const CommandLine& line, std::FILE* out, std::FILE* err) {
    // The commands that print nothing here are listed rather than covered by a default, so that a
    // compiler's switch warning can point at a newly added Command.
    switch (line.command) {
    case Command::Help:
        std::fputs(usageText().c_str(), out);
        return 0;
    case Command::Version:
        std::fprintf(out, "%s\n", versionText(launcher::kVersion, launcher::kRevision).c_str());
        return 0;
    case Command::Usage:
        std::fprintf(err, "launcher: %s\n\n%s", line.error.c_str(), usageText().c_str());
        return kExitUsage;
    case Command::Window:
    case Command::Check:
    case Command::Extract:
    case Command::Verify:
    case Command::Repair:
    case Command::Report:
        break;
    }
    return 0;
}

}  // namespace shell
