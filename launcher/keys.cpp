#include "launcher/app.h"
#include "launcher/file_io.h"
#include "launcher/runner_contract.h"
#include "launcher/settings_text.h"

#include <filesystem>

namespace launcher {

namespace {

struct KeyLabel {
    int code;
    const char* name;
};

constexpr KeyLabel kNamedKeys[] = {
    {32, "Espa\u00e7o"}, {39, "'"}, {44, ","}, {45, "-"}, {46, "."}, {47, "/"}, {59, ";"}, {61, "="},
    {91, "["}, {93, "]"}, {256, "Esc"}, {257, "Enter"}, {258, "Tab"}, {259, "Backspace"},
    {260, "Insert"}, {261, "Delete"}, {262, "\u2192"}, {263, "\u2190"}, {264, "\u2193"}, {265, "\u2191"},
    {266, "Page Up"}, {267, "Page Down"}, {268, "Home"}, {269, "End"}, {331, "Num /"}, {332, "Num *"},
    {333, "Num -"}, {334, "Num +"}, {335, "Num Enter"}, {340, "Shift esq."}, {341, "Ctrl esq."},
    {342, "Alt esq."}, {344, "Shift dir."}, {345, "Ctrl dir."}, {346, "Alt dir."},
};

}  // namespace

void App::resetKeys() {
    for (const Action& action : kActions) settings.keys[action.id] = action.default_keys;
}

std::string App::keyName(int key) {
    if (key == 0) return "\u2014";
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, static_cast<char>(key));
    if (key >= 290 && key <= 301) return "F" + std::to_string(key - 289);
    if (key >= 320 && key <= 329) return "Num " + std::to_string(key - 320);
    for (const KeyLabel& named : kNamedKeys)
        if (named.code == key) return named.name;
    return "Tecla " + std::to_string(key);
}

void App::writeKeymap() const {
    const std::filesystem::path path = std::filesystem::path(root) / contract::kKeymapFile;
    if (!settings_unreadable && replaceableFile(path)) writeFileAtomically(path, keymapText(settings));
}

}  // namespace launcher
