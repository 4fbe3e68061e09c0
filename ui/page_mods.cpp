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
    // A hook that patches the game's files under a running game would corrupt them.
    if (app.pid != 0) {
        colouredText(palette::muted, launcher::kModsWaitForGame);
        ImGui::Dummy(ImVec2(0, 4));
    }
    for (launcher::Mod& mod : app.mods) {
        ImGui::PushID(mod.id.c_str());
        beginCard(mod.id.c_str(), nullptr);
        // The name stops short of the switch.
        ImGui::PushFont(fontMedium(), fontMedium()->LegacySize);
        fittedText(mod.name, roomToRight() - kToggleWidth - 16, Elide::End);
        ImGui::PopFont();
        placeAtRight(kToggleWidth);
        // The model changes only when the hook succeeds; otherwise the switch springs back.
        bool on = mod.enabled;
        if (toggle(mod.id.c_str(), &on)) app.setMod(mod, on);
        ImGui::PushStyleColor(ImGuiCol_Text, palette::muted);
        if (!mod.author.empty() || !mod.version.empty()) {
            const char* separator = !mod.author.empty() && !mod.version.empty() ? " \u00b7 " : "";
            fittedText(mod.author + separator + mod.version, roomToRight(), Elide::End);
        }
        ImGui::TextWrapped("%s", mod.description.c_str());
        ImGui::PopStyleColor();
        // Beside the switch that sprang back, until its next switch.
        if (!mod.failure.empty()) statusLine(palette::warning, mod.failure.c_str());
        endCard();
        ImGui::PopID();
    }
}

}  // namespace ui
