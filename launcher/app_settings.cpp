// The model's options on disk: launcher.ini and keymap.ini.
#include "launcher/app.h"
#include "launcher/file_io.h"
#include "launcher/runner_contract.h"
#include "launcher/settings_text.h"
#include "launcher/utf8_path.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace launcher {

void App::load() {
    const fs::path path = fromUtf8(settingsPath());
    std::string why;
    std::optional<std::string> text = readFileBytes(path, kIniSizeLimit, &why);
    std::error_code ec;
    first_run = !fs::exists(fs::symlink_status(path, ec));
    settings_unreadable = !text && !first_run;
    const IniDocument ini = text ? parseIni(*text) : IniDocument{};
    applySettings(ini, settings);
    enabled_mods = get(ini, "mods", "enabled", "");
    if (settings_unreadable && status.about(Subject::settings).empty())
        say(Subject::settings, "launcher.ini n\u00e3o p\u00f4de ser lido (" + why +
                                   "): usando as op\u00e7\u00f5es padr\u00e3o, sem gravar por cima dele");
}

void App::save() const {
    // Defaults must never replace the player's own settings or key map.
    if (settings_unreadable) return;
    // Failures are not reported: a read-only project keeps its old files intact.
    if (replaceableFile(fromUtf8(settingsPath()))) writeFileAtomically(fromUtf8(settingsPath()), settingsText(settings, mods));
    writeKeymap();
}

void App::resetKeys() {
    for (const Action& action : kActions) settings.keys[action.id] = action.default_keys;
}

void App::writeKeymap() const {
    const std::filesystem::path path = fromUtf8(root) / contract::kKeymapFile;
    if (replaceableFile(path)) writeFileAtomically(path, keymapText(settings));
}

}  // namespace launcher
