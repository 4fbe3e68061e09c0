// Mod packages: mods/<id>/mod.ini, their order, their switched-on state and hooks.
#include "launcher/app.h"
#include "launcher/file_io.h"
#include "launcher/ini.h"
#include "launcher/platform/platform.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace launcher {

namespace {

bool listed(const std::string& list, const std::string& id) {
    size_t from = 0;
    for (;;) {
        size_t comma = list.find(',', from);
        if (list.compare(from, comma == std::string::npos ? std::string::npos : comma - from, id) == 0) return true;
        if (comma == std::string::npos) return false;
        from = comma + 1;
    }
}

Mod readPackage(const fs::path& dir) {
    Mod mod;
    IniDocument manifest = readIni(dir / "mod.ini", &mod.env);
    mod.id = dir.filename().string();
    mod.dir = dir.string();
    mod.name = get(manifest, "mod", "name", mod.id);
    mod.description = get(manifest, "mod", "description", "");
    mod.author = get(manifest, "mod", "author", "");
    mod.version = get(manifest, "mod", "version", "");
    mod.virtual_iso = get(manifest, "mod", "virtual_iso", "0") == "1";
    mod.on_enable = get(manifest, "hooks", "on_enable", "");
    mod.on_disable = get(manifest, "hooks", "on_disable", "");
    return mod;
}

}  // namespace

std::string enabledList(const std::vector<Mod>& mods) {
    std::string list;
    for (const Mod& mod : mods) {
        // A folder name with a line break cannot be stored: it comes back switched off.
        if (!mod.enabled || !fitsOnALine(mod.id)) continue;
        if (!list.empty()) list += ',';
        list += mod.id;
    }
    return list;
}

void App::scanMods() {
    mods.clear();
    const fs::path folder = fs::path(root) / "mods";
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

void App::setMod(Mod& mod, bool on) {
    const std::string& command = on ? mod.on_enable : mod.on_disable;
    if (!command.empty()) {
        // Running the manifest's command is the point of a hook, so it goes through the shell as written.
        const int result = runShellCommand(command, root);
        if (result != 0) {
            status = "O mod \"" + mod.name + "\" falhou ao " + (on ? "ativar" : "desativar") + " (c\u00f3digo " +
                     std::to_string(result) + ")";
            return;
        }
    }
    mod.enabled = on;
    // Keep the remembered list current, so a rescan in this run keeps the player's choices.
    enabled_mods = enabledList(mods);
    save();
}

}  // namespace launcher
