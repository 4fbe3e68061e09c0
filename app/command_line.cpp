#include "app/command_line.h"

#include "app/version.h"
#include "launcher/version.h"

namespace shell {

namespace {

struct Option {
    std::string_view name;
    Command command;
    std::string_view help;
};

constexpr Option kOptions[] = {
    {"--help", Command::Help, "mostra esta ajuda e sai"},
    {"--version", Command::Version, "mostra a versão e sai"},
};

CommandLine refuse(std::string error) { return CommandLine{Command::Usage, std::move(error)}; }

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    for (const std::string& arg : args) {
        const Option* found = nullptr;
        for (const Option& option : kOptions)
            if (arg == option.name) found = &option;
        if (found == nullptr) {
            if (arg.size() > 1 && arg[0] == '-') return refuse("opção desconhecida: " + arg);
            return refuse("argumento inesperado: " + arg);
        }
        // One command per run: the first one given is the one that runs.
        if (line.command == Command::Window) line.command = found->command;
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
    for (const Option& option : kOptions) {
        std::string row = "  " + std::string(option.name);
        row.resize(14, ' ');
        text += row + std::string(option.help) + "\n";
    }
    return text;
}

std::string versionText(std::string_view version, std::string_view revision) {
    std::string text = "Velmora Quenth Launcher " + std::string(version);
    if (!revision.empty()) text += " (git " + std::string(revision) + ")";
    return text;
}

int runWithoutWindow(const CommandLine& line, std::FILE* out, std::FILE* err) {
    switch (line.command) {
    case Command::Help:
        std::fputs(usageText().c_str(), out);
        return 0;
    case Command::Version:
        std::fprintf(out, "%s\n", versionText(launcher::kVersion, kRevision).c_str());
        return 0;
    case Command::Usage:
        std::fprintf(err, "launcher: %s\n\n%s", line.error.c_str(), usageText().c_str());
        return 2;
    case Command::Window:
        break;
    }
    return 0;
}

}  // namespace shell
