// The model's mods: the packages under mods/ and switching one on or off.
#include "launcher/app.h"
#include "launcher/file_io.h"
#include "launcher/platform/platform.h"
#include "launcher/utf8_path.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace launcher {

void App::scanMods() {
    mods.clear();
    const fs::path folder = fromUtf8(root) / "mods";
    if (!pathExists(folder)) return;

    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_ec;
        const fs::path path = it->path();
        if (!fs::is_directory(path, entry_ec) || entry_ec) continue;  // links to folders count
        if (!pathExists(path / "mod.ini")) continue;
        Mod mod = readPackage(path);
        mod.enabled = listed(enabled_mods, mod.id);
        mods.push_back(std::move(mod));
    }
    std::sort(mods.begin(), mods.end(), [](const Mod& a, const Mod& b) { return a.name < b.name; });

    if (first_run) {
        first_run = false;
        save();
    }
}

namespace {

// How a failed hook ended, in the player's words.
std::string hookEnding(const CommandEnd& end) {
    if (!end.ran) return "o shell n\u00e3o p\u00f4de ser iniciado";
    if (end.signal != 0)
        return "encerrado pelo sinal " + std::to_string(end.signal) +
               (end.signal_name.empty() ? std::string() : ", " + end.signal_name);
    return "c\u00f3digo " + std::to_string(end.exit_code);
}

}  // namespace

void App::setMod(Mod& mod, bool on) {
    const std::string& command = on ? mod.on_enable : mod.on_disable;
    mod.failure.clear();
    if (running()) {
        mod.failure = kModsWaitForGame;
        say(Subject::mods, kModsWaitForGame);
        return;
    }
    if (!command.empty()) {
        // Running the manifest's command is the point of a hook, so it goes through the shell as written.
        const CommandEnd end = runShellCommand(command, fromUtf8(root));
        if (!end.ran || end.signal != 0 || end.exit_code != 0) {
            mod.failure = std::string("Falhou ao ") + (on ? "ativar" : "desativar") + " (" + hookEnding(end) + ")";
            say(Subject::mods, "O mod \"" + mod.name + "\" falhou ao " + (on ? "ativar" : "desativar") + " (" + hookEnding(end) + ")");
            return;
        }
    }
    clearStatus(Subject::mods);
    mod.enabled = on;
    // Keep the remembered list current, so a rescan in this run keeps the player's choices.
    enabled_mods = enabledList(mods);
    save();
}

}  // namespace launcher
