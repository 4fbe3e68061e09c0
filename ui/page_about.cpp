// The About page: author, what the launcher is, versions and credits.
#include "ui/pages.h"
#include "ui/palette.h"
#include "ui/widgets.h"

#include "imgui.h"

namespace ui {

namespace {

void row(const char* label, const char* value, bool muted_value) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    if (muted_value) ImGui::PushStyleColor(ImGuiCol_Text, palette::muted);
    rightAligned(value);
    if (muted_value) ImGui::PopStyleColor();
}

}  // namespace

void pageAbout() {
    beginCard("author", nullptr);
    ImGui::PushFont(fontLarge(), 52);
    ImGui::TextUnformatted("Feito por Orvell");
    ImGui::PopFont();
    ImGui::PushStyleColor(ImGuiCol_Text, palette::muted);
    ImGui::TextWrapped("%s", "Launcher do Velmora Quenth recompilado: o jogo do PS2 traduzido por recompila\u00e7\u00e3o "
                             "est\u00e1tica para rodar de forma nativa, sem emula\u00e7\u00e3o.");
    ImGui::PopStyleColor();
    endCard();

    beginCard("ver", "VERS\u00c3O");
    row("Launcher", "0.1", false);
    ImGui::Separator();
    row("Jogo", "Velmora Quenth \u00b7 SLUS-90909 (NTSC-U)", false);
    endCard();

    beginCard("credits", "CR\u00c9DITOS");
    row("\u00cdcones de controle", "\u00cdcones do pr\u00f3prio launcher (CC0) \u00b7 launcher/assets/icons", true);
    ImGui::Separator();
    row("Interface", "Dear ImGui \u00b7 rlImGui", true);
    ImGui::Separator();
    row("Janela e entrada", "raylib", true);
    ImGui::Separator();
    row("Recompilador", "PS2Recomp", true);
    endCard();
}

}  // namespace ui
