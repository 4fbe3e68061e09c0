// The interface's desktop services on top of raylib, and the action icons.
#include "launcher/file_io.h"
#include "launcher/keys.h"
#include "rlImGui.h"
#include "ui/platform.h"
#include "ui/ui.h"

#include "raylib.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <sys/wait.h>

namespace ui {

namespace {
std::map<std::string, Texture> icon_map;

// A fixed command line: nothing chosen by the player reaches the shell.
#if defined(__APPLE__)
constexpr const char* kChooserCommand =
    "osascript -e 'POSIX path of (choose file with prompt \"Escolha a ISO do Velmora Quenth\")' 2>/dev/null";
#else
constexpr const char* kChooserCommand =
    "if command -v zenity >/dev/null 2>&1; then "
    "zenity --file-selection --title='Escolha a ISO do Velmora Quenth'; "
    "elif command -v kdialog >/dev/null 2>&1; then "
    "kdialog --title 'Escolha a ISO do Velmora Quenth' --getopenfilename \"$HOME\"; "
    "else exit 127; fi 2>/dev/null";
#endif
}  // namespace

double platformTime() { return GetTime(); }

std::optional<std::string> runFileChooser() {
    std::string result;
    std::FILE* pipe = popen(kChooserCommand, "r");
    if (pipe == nullptr) return std::nullopt;
    char buffer[2048];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) result += buffer;
    // The shell's 127: neither the chooser command nor a fallback exists.
    const int status = pclose(pipe);
    if (status == -1 || (WIFEXITED(status) && WEXITSTATUS(status) == 127)) return std::nullopt;
    return result;
}

void loadIcons(const std::string& root) {
    const std::filesystem::path folder = std::filesystem::path(root) / "launcher" / "assets" / "icons";
    for (const launcher::Action& action : launcher::kActions) {
        const std::string file = (folder / (std::string(action.id) + ".png")).string();
        if (!launcher::pathExists(file)) continue;
        Texture texture = LoadTexture(file.c_str());
        if (texture.id == 0) continue;
        GenTextureMipmaps(&texture);
        SetTextureFilter(texture, TEXTURE_FILTER_TRILINEAR);
        icon_map[action.id] = texture;
    }
}

bool drawActionIcon(const std::string& action_id, float size) {
    auto it = icon_map.find(action_id);
    if (it == icon_map.end()) return false;
    rlImGuiImageSize(&it->second, static_cast<int>(size), static_cast<int>(size));
    return true;
}

int nextKeyPressed() { return GetKeyPressed(); }

std::string gamepadName() {
    if (!IsGamepadAvailable(0)) return {};
    const char* name = GetGamepadName(0);
    return name != nullptr ? name : "";
}

}  // namespace ui
