// The support report: gathering the facts, the text, and writing it.
#include "launcher/report.h"
#include "launcher/size_text.h"
#include "launcher/disc/watch.h"
#include "launcher/utf8_path.h"

#include "launcher/file_io.h"
#include "launcher/ini.h"
#include "launcher/keys.h"
#include "launcher/platform/platform.h"
#include "launcher/runner_contract.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace launcher {

namespace {

constexpr size_t kDamagedListed = 20;  // enough to tell a bad dump from one damaged file

std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
#if defined(_WIN32)
    gmtime_s(&parts, &now);
#else
    gmtime_r(&now, &parts);
#endif
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return buffer;
}

std::string unquote(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

std::string operatingSystem() {
    std::string text;
    if (auto release = readFileBytes("/etc/os-release", kIniSizeLimit))
        text = unquote(get(parseIni(*release), "", "PRETTY_NAME", ""));
    const std::string kernel = kernelDescription();
    if (!kernel.empty()) text = text.empty() ? kernel : text + " \u00b7 " + kernel;
    return text.empty() ? "desconhecido" : text;
}

std::string processor() {
    std::string model;
    if (auto info = readFileBytes("/proc/cpuinfo", kIniSizeLimit)) {
        std::istringstream lines(*info);
        for (std::string line; model.empty() && std::getline(lines, line);)
            if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos)
                model = trim(line.substr(line.find(':') + 1));
    }
    if (model.empty()) model = machineName();
    if (model.empty()) model = "desconhecido";
    const unsigned threads = std::thread::hardware_concurrency();
    if (threads > 0) model += " \u00b7 " + std::to_string(threads) + " n\u00facleos l\u00f3gicos";
    return model;
}

bool pathCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == '/' || static_cast<unsigned char>(c) >= 0x80;
}

void section(std::string& out, const char* title) {
    out += "\n== ";
    out += title;
    out += " ==\n";
}

// A cut falls on a character's first byte, never inside one.
size_t characterStart(std::string_view text, size_t at) {
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

std::string cutNote(size_t bytes) {
    return "[cortado: mais " + std::to_string(bytes) + " bytes desta se\u00e7\u00e3o n\u00e3o entram no relat\u00f3rio]";
}

// One line's value, at most kReportValueCap bytes.
std::string cappedValue(std::string_view value) {
    if (value.size() <= kReportValueCap) return std::string(value);
    const size_t cut = characterStart(value, kReportValueCap);
    return std::string(value.substr(0, cut)) + " " + cutNote(value.size() - cut);
}

// The first cap bytes of a text, cut after a line when one ends in the second
// half, and a line saying how much was left out.
std::string cappedText(std::string_view text, size_t cap) {
    if (text.size() <= cap) return std::string(text);
    size_t cut = text.rfind('\n', cap - 1);
    cut = cut != std::string_view::npos && cut >= cap / 2 ? cut + 1 : characterStart(text, cap);
    std::string out(text.substr(0, cut));
    if (out.empty() || out.back() != '\n') out += '\n';
    return out + cutNote(text.size() - cut) + "\n";
}

// A section built a line at a time: past its cap the lines are counted, not kept.
struct SectionText {
    size_t cap = 0;
    std::string text = {};
    size_t dropped_lines = 0;
    size_t dropped_bytes = 0;
};

void addLine(SectionText& section, const std::string& text) {
    if (section.dropped_lines == 0 && section.text.size() + text.size() + 1 <= section.cap) {
        section.text += text;
        section.text += '\n';
        return;
    }
    ++section.dropped_lines;
    section.dropped_bytes += text.size() + 1;
}

void finish(std::string& out, const SectionText& section) {
    out += section.text;
    if (section.dropped_lines > 0)
        out += "[cortado: mais " + std::to_string(section.dropped_lines) + " linhas (" +
               std::to_string(section.dropped_bytes) + " bytes) desta se\u00e7\u00e3o n\u00e3o entram no relat\u00f3rio]\n";
}

void line(std::string& out, const char* label, const std::string& value) {
    out += label;
    out += ": ";
    out += cappedValue(value);
    out += '\n';
}

// A file's text as it is, ending in a line end.
void block(std::string& out, const std::optional<std::string>& text, size_t cap) {
    if (!text) {
        out += "(arquivo ausente)\n";
        return;
    }
    out += cappedText(*text, cap);
    if (!out.empty() && out.back() != '\n') out += '\n';
}

// The end of a log, saying when it is only the end.
void tail(std::string& out, const FileTail& log, size_t cap) {
    if (log.bytes.empty()) {
        out += "(sem log ainda)\n";
        return;
    }
    if (log.cut) out += "(s\u00f3 os \u00faltimos " + std::to_string(cap) + " bytes)\n\u2026";
    block(out, log.bytes, cap);
}

}  // namespace

namespace {

bool separator(char c, PathSpelling spelling) { return c == '/' || (spelling == PathSpelling::windows && c == '\\'); }

// A root is no home to hide: "/", or a drive ("C:") or "\\" on Windows.
bool rootOnly(const std::string& path, PathSpelling spelling) {
    if (path.empty() || path == "/") return true;
    return spelling == PathSpelling::windows && (path == "\\" || (path.size() == 2 && path[1] == ':'));
}

// The text as the system compares paths, byte for byte in place: on Windows
// ASCII letters in one case and '\\' as '/'.
std::string comparable(std::string text, PathSpelling spelling) {
    if (spelling == PathSpelling::posix) return text;
    for (char& c : text) {
        if (c == '\\') c = '/';
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

std::vector<std::string> homePaths() {
    std::vector<std::string> homes;
    std::string named = homeFolder();
    while (named.size() > 1 && separator(named.back(), kSystemPathSpelling)) named.pop_back();
    if (rootOnly(named, kSystemPathSpelling)) return homes;
    homes.push_back(named);
    std::error_code ec;
    const std::string resolved = toUtf8(fs::canonical(fromUtf8(named), ec));
    if (!ec && comparable(resolved, kSystemPathSpelling) != comparable(named, kSystemPathSpelling) &&
        !rootOnly(resolved, kSystemPathSpelling))
        homes.push_back(resolved);
    return homes;
}

std::string homeRelative(const std::string& text, const std::vector<std::string>& home_paths, PathSpelling spelling) {
    std::string out = text;
    for (const std::string& home : home_paths) {
        if (rootOnly(home, spelling)) continue;
        const std::string wanted = comparable(home, spelling);
        const std::string seen = comparable(out, spelling);
        std::string shortened;
        size_t copied = 0;
        for (size_t at = seen.find(wanted); at != std::string::npos; at = seen.find(wanted, at + 1)) {
            const size_t end = at + wanted.size();
            // Only a whole path: /home/ana, /home/ana/x, but not /home/anabela nor /x/home/ana.
            const bool starts = at == 0 || !(pathCharacter(out[at - 1]) || separator(out[at - 1], spelling));
            const bool ends = end == out.size() || separator(out[end], spelling) || !pathCharacter(out[end]);
            if (!starts || !ends) continue;
            shortened.append(out, copied, at - copied).push_back('~');
            copied = end;
            at = end - 1;
        }
        shortened.append(out, copied, std::string::npos);
        out = std::move(shortened);
    }
    return out;
}

namespace {

// The summary, the damaged paths a helper would ask about first, and why a repair could not mend them.
std::string verificationLine(const App& app) {
    if (app.verifying) return "em andamento";
    const Verification last = app.lastVerification();
    if (!last.ran) return kNotVerified;
    std::string text = verificationSummary(last);
    const std::vector<std::string> paths = firstDamaged(last, kDamagedListed);
    for (size_t i = 0; i < paths.size(); ++i) text += (i == 0 ? " (" : ", ") + paths[i];
    if (!paths.empty()) text += last.missing.size() + last.changed.size() > paths.size() ? ", \u2026)" : ")";
    if (!last.repair_error.empty()) text += "; " + last.repair_error;
    return text;
}

}  // namespace

ReportFacts gatherReport(const App& app, const GraphicsInfo& graphics, const DiscWatch* disc) {
    const bool watched = disc != nullptr && disc->checkedFor(app.settings.iso);
    ReportFacts facts;
    facts.generated_at = utcNow();
    facts.os = operatingSystem();
    facts.cpu = processor();
    facts.graphics = graphics;
    facts.home_paths = homePaths();
    facts.project = app.root;
    facts.runner_built = app.runnerExists();
    facts.native_renderer = app.nativeRendererAvailable();
    facts.status = app.status.newest();
    facts.iso = app.settings.iso;
    facts.iso_check = disc == nullptr ? app.inspectIso(app.settings.iso)
                      : watched       ? disc->image
                                      : IsoInfo{false, false, 0, "Verificando\u2026"};
    facts.extracting = app.extracting;
    facts.progress = app.progress;
    facts.disc_ready = !facts.extracting && (disc == nullptr ? app.discReady() : watched && disc->ready);
    facts.extract_error = app.extractError();
    facts.last_verification = verificationLine(app);
    facts.settings_file = readFileBytes(fromUtf8(app.settingsPath()), kIniSizeLimit);
    facts.keymap_file = readFileBytes(fromUtf8(app.root) / contract::kKeymapFile, kIniSizeLimit);
    for (const Action& action : kActions) facts.bindings.push_back(binding(app.settings, action.id));
    facts.mod_count = app.mods.size();
    for (size_t i = 0; i < app.mods.size() && i < kReportMods; ++i) {
        const Mod& mod = app.mods[i];
        facts.mods.push_back({cappedValue(mod.id), cappedValue(mod.name), cappedValue(mod.version), mod.enabled});
    }
    size_t environment_bytes = 0;
    for (auto& [name, value] : app.buildEnv()) {
        if (environment_bytes > kReportSectionCap) {  // the text would cut it anyway
            ++facts.environment_more;
            continue;
        }
        facts.environment.emplace_back(cappedValue(name), cappedValue(value));
        environment_bytes += facts.environment.back().first.size() + facts.environment.back().second.size() + 2;
    }
    facts.last_game = lastGameEnding(app.root);
    facts.log = readFileTail(fromUtf8(app.logPath()), kReportGameLogTail);
    facts.launcher_log = readFileTail(fromUtf8(app.root) / kLauncherLogFile, kReportLauncherLogTail);
    facts.names = privateNames();
    return facts;
}

std::string reportText(const ReportFacts& f) {
    std::string out = "Relat\u00f3rio de suporte do launcher do Velmora Quenth\n";
    line(out, "Gerado em", f.generated_at);

    section(out, "Launcher");
    line(out, "Vers\u00e3o", kVersion);
    line(out, "Revis\u00e3o", kRevision[0] != '\0' ? kRevision : "desconhecida (compilado fora de um clone)");
    line(out, "Jogo", "Velmora Quenth \u00b7 SLUS-90909 (NTSC-U)");

    section(out, "Sistema");
    line(out, "Sistema operacional", f.os);
    line(out, "Processador", f.cpu);
    line(out, "Placa de v\u00eddeo", f.graphics.renderer.empty() ? "desconhecida" : f.graphics.renderer);
    line(out, "OpenGL", f.graphics.version.empty() ? "desconhecido" : f.graphics.version);

    section(out, "Projeto");
    line(out, "Pasta do projeto", f.project);
    line(out, "Motor do jogo", f.runner_built ? "encontrado" : "n\u00e3o compilado");
    line(out, "Renderizador nativo", f.native_renderer ? "encontrado" : "m\u00f3dulo n\u00e3o encontrado");
    line(out, "Estado", f.status.empty() ? "Pronto" : f.status);
    line(out, "\u00daltima partida",
         f.last_game.how.empty() ? "nenhuma no log do launcher" : f.last_game.how + ", terminou em " + f.last_game.when);

    section(out, "Disco");
    line(out, "Imagem", f.iso.empty() ? "(nenhuma escolhida)" : f.iso);
    line(out, "Verifica\u00e7\u00e3o da imagem", f.iso_check.message);
    if (f.iso_check.exists)
        line(out, "Tamanho", sizeText(f.iso_check.size) + " (" + std::to_string(f.iso_check.size) + " bytes)");
    std::string tree = f.disc_ready ? std::string("prontos em ") + contract::kDiscDir : "n\u00e3o prontos";
    if (f.extracting) tree = "extraindo (" + std::to_string(static_cast<int>(f.progress * 100)) + "%)";
    line(out, "Arquivos extra\u00eddos", tree);
    if (!f.extract_error.empty()) line(out, "Erro da \u00faltima extra\u00e7\u00e3o", f.extract_error);
    line(out, "\u00daltima verifica\u00e7\u00e3o", f.last_verification);

    section(out, "launcher.ini");
    block(out, f.settings_file, kReportFileCap);
    section(out, "keymap.ini");
    block(out, f.keymap_file, kReportFileCap);

    section(out, "Teclas");
    for (size_t i = 0; i < kActions.size() && i < f.bindings.size(); ++i)
        out += std::string(kActions[i].label) + ": " + keyName(f.bindings[i][0]) + " / " + keyName(f.bindings[i][1]) + "\n";

    section(out, "Mods");
    if (f.mod_count == 0) out += "(nenhum mod em mods/)\n";
    SectionText mods{kReportSectionCap};
    for (const ReportFacts::ModLine& mod : f.mods) {
        std::string text = mod.enabled ? "ligado    " : "desligado ";
        text += mod.name + " (" + mod.id + ")";
        text += mod.version.empty() ? " \u00b7 sem vers\u00e3o" : " \u00b7 vers\u00e3o " + mod.version;
        addLine(mods, text);
    }
    finish(out, mods);
    if (f.mod_count > f.mods.size())
        out += "[cortado: mais " + std::to_string(f.mod_count - f.mods.size()) + " mods n\u00e3o entram no relat\u00f3rio]\n";

    section(out, "Ambiente do jogo (somado ao ambiente do launcher)");
    SectionText environment{kReportSectionCap};
    for (const auto& [name, value] : f.environment) addLine(environment, name + "=" + value);
    finish(out, environment);
    if (f.environment_more > 0)
        out += "[cortado: mais " + std::to_string(f.environment_more) + " vari\u00e1veis n\u00e3o entram no relat\u00f3rio]\n";

    section(out, "Fim do log do jogo (ps2recomp/logs/runner.log)");
    tail(out, f.log, kReportGameLogTail);
    section(out, "Fim do log do launcher (ps2recomp/logs/launcher.log)");
    tail(out, f.launcher_log, kReportLauncherLogTail);
    // Home paths first (a home under another user's name shows as ~), then names, then secrets.
    return maskSecrets(anonymize(homeRelative(out, f.home_paths), f.names));
}

std::string reportPath(const App& app) { return toUtf8(fromUtf8(app.root) / kReportFile); }

std::string reportTargetProblem(const std::string& path) {
    std::error_code ec;
    const fs::path target = fromUtf8(path);
    const fs::file_status what = fs::symlink_status(target, ec);
    if (fs::exists(what)) {
        if (fs::is_regular_file(what)) return {};
        if (fs::is_symlink(what)) return "\u00e9 um link";
        if (fs::is_directory(what)) return "\u00e9 uma pasta";
        return "n\u00e3o \u00e9 um arquivo comum";
    }
    // A new name: its folder must be there already.
    const fs::path folder = target.parent_path();
    if (!fs::is_directory(folder.empty() ? fs::path(".") : folder, ec)) return "a pasta n\u00e3o existe";
    return {};
}

// Never through a link and never over a device or a FIFO: the report replaces only a file of its own.
bool writeReport(const std::string& path, const std::string& text) {
    return reportTargetProblem(path).empty() && writeFileAtomically(fromUtf8(path), text);
}

}  // namespace launcher
