#include "app/command_line.h"

namespace shell {

namespace {

struct Option {
    const char* name;
    CommandKind kind;
    enum { None, Required, Optional } path;
};

constexpr Option kOptions[] = {
    {"--check", CommandKind::Check, Option::Required},
    {"--extract", CommandKind::Extract, Option::Optional},
    {"--verify", CommandKind::Verify, Option::None},
    {"--repair", CommandKind::Repair, Option::None},
    {"--report", CommandKind::Report, Option::Optional},
};

Command usage(std::string error) {
    Command command;
    command.kind = CommandKind::Usage;
    command.error = std::move(error);
    return command;
}

// A path may begin with one dash, never with two: "--x" after an option is a second option.
bool looksLikeOption(const std::string& arg) { return arg.rfind("--", 0) == 0; }

}  // namespace

Command parseCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) return {};
    const Option* option = nullptr;
    for (const Option& candidate : kOptions)
        if (args[0] == candidate.name) option = &candidate;
    if (option == nullptr) return usage("Op\u00e7\u00e3o desconhecida: " + args[0]);

    Command command;
    command.kind = option->kind;
    size_t used = 1;
    if (option->path != Option::None && args.size() > 1 && !looksLikeOption(args[1])) {
        if (args[1].empty()) return usage(std::string(option->name) + " recebeu um caminho vazio");
        command.path = args[1];
        used = 2;
    }
    if (option->path == Option::Required && command.path.empty())
        return usage(std::string(option->name) + " precisa do caminho da ISO");
    if (args.size() > used) return usage("Argumento a mais: " + args[used] + " (use uma op\u00e7\u00e3o por vez)");
    return command;
}

const char* usageText() {
    return "Uso: launcher [op\u00e7\u00e3o]\n"
           "  (sem op\u00e7\u00e3o)       abre a janela\n"
           "  --check ISO       confere se a ISO \u00e9 o disco do Velmora Quenth\n"
           "  --extract [ISO]   extrai a ISO (sem ISO: a escolhida nas configura\u00e7\u00f5es) para recomp/disc\n"
           "  --verify          confere os arquivos extra\u00eddos e lista os que faltam ou mudaram\n"
           "  --repair          regrava da ISO s\u00f3 os arquivos danificados\n"
           "  --report [ARQUIVO] grava o relat\u00f3rio de suporte (sem ARQUIVO: na pasta do projeto)\n"
           "Sa\u00edda: 0 tudo certo, 1 problema encontrado ou falha, 2 uso incorreto.\n";
}

}  // namespace shell
