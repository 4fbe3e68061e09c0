// The Mods page: one card per package with its switch and details.
#include "launcher/app.h"
#include "ui/pages.h"
#include "ui/palette.h"
#include "ui/ui.h"
#include "ui/widgets.h"

#include "imgui.h"

namespace ui {

void pageMods(launcher::App& app) {
    if (app.mods.empty()) {
        colouredText(palette::muted, "Nenhum mod encontrado em mods/.");
        return;
    }
    for (launcher::Mod& mod : app.mods) {
        ImGui::PushID(mod.id.c_str());
        beginCard(mod.id.c_str(), nullptr);
        ImGui::PushFont(fontMedium(), fontMedium()->LegacySize);
        ImGui::TextUnformatted(mod.name.c_str());
        ImGui::PopFont();
        placeAtRight(kToggleWidth);
        // The model changes only when the hook succeeds; otherwise the switch springs back.
        bool on = mod.enabled;
        if (toggle(mod.id.c_str(), &on)) app.setMod(mod, on);
        ImGui::PushStyleColor(ImGuiCol_Text, palette::muted);
        if (!mod.author.empty() || !mod.version.empty()) {
            const char* separator = !mod.author.empty() && !mod.version.empty() ? " \u00b7 " : "";
            ImGui::Text("%s%s%s", mod.author.c_str(), separator, mod.version.c_str());
        }
        ImGui::TextWrapped("%s", mod.description.c_str());
        ImGui::PopStyleColor();
        endCard();
        ImGui::PopID();
    }
}

}  // namespace ui
