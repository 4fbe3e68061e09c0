// Mod packages: mods/<id>/mod.ini, their order, their switched-on state and hooks.
#include "launcher/mods.h"
#include "launcher/file_io.h"
#include "launcher/ini.h"
#include "launcher/utf8_path.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace launcher {

bool listed(const std::string& list, const std::string& id) {
    size_t from = 0;
    for (;;) {
        size_t comma = list.find(',', from);
        // Compares the whole entry, so "hd" does not match in "hd2,textures"; spaces count as
        // well. After a trailing comma, from equals the list's size, which compare still accepts
        // as an empty entry.
        if (list.compare(from, comma == std::string::npos ? std::string::npos : comma - from, id) == 0) return true;
        if (comma == std::string::npos) return false;
        from = comma + 1;
    }
}

Mod readPackage(const fs::path& dir) {
    Mod mod;
    // One parse fills both the document and mod.env. An unreadable manifest gives an empty
    // document, so each field below takes its fallback.
    IniDocument manifest = readIni(dir / "mod.ini", &mod.env);
    mod.id = toUtf8(dir.filename());
    mod.dir = toUtf8(dir);
    // The folder name stands in only when the key is absent; an empty "name=" stays empty.
    mod.name = get(manifest, "mod", "name", mod.id);
    mod.description = get(manifest, "mod", "description", "");
    mod.author = get(manifest, "mod", "author", "");
    mod.version = get(manifest, "mod", "version", "");
    mod.virtual_iso = get(manifest, "mod", "virtual_iso", "0") == "1";
    mod.on_enable = get(manifest, "hooks", "on_enable", "");
    mod.on_disable = get(manifest, "hooks", "on_disable", "");
    return mod;
}

std::string enabledList(const std::vector<Mod>& mods) {
    std::string list;
    for (const Mod& mod : mods) {
        // A folder name with a line break cannot be stored: it comes back switched off.
        if (!mod.enabled || !fitsOnALine(mod.id)) continue;
        // Tests the list, not the position, so a skipped first mod leaves no leading comma.
        if (!list.empty()) list += ',';
        list += mod.id;
    }
    return list;
}

}  // namespace launcher
