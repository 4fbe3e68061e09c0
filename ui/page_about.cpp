// The About page: author, what the launcher is, versions and credits.
#include "launcher/version.h"
#include "ui/pages.h"
#include "ui/palette.h"
#include "ui/widgets.h"

#include "imgui.h"

namespace ui {

// Builds the page anew on each call from fixed text and the launcher's constants. Nothing is kept
// between frames, and each card is closed before the next one opens.
void pageAbout() {
    beginCard("author", nullptr);
    // The large size is for this one line: without the matching PopFont the rest of the window
    // would be drawn with it.
    ImGui::PushFont(fontLarge(), 52);
    ImGui::TextUnformatted("Feito por Orvell");
    ImGui::PopFont();
    ImGui::PushStyleColor(ImGuiCol_Text, palette::muted);
    ImGui::TextWrapped("%s", "Launcher do Velmora Quenth recompilado: o jogo do PS2 traduzido por recompila\u00e7\u00e3o "
                             "est\u00e1tica para rodar de forma nativa, sem emula\u00e7\u00e3o.");
    ImGui::PopStyleColor();
    endCard();

    beginCard("ver", "VERS\u00c3O");
    valueRow("Launcher", launcher::kVersion);
    ImGui::Separator();
    // Only the first character is tested: an empty revision shows a dash, so the row does not look
    // unfinished.
    valueRow("Revis\u00e3o", launcher::kRevision[0] != '\0' ? launcher::kRevision : "\u2014", palette::muted);
    ImGui::Separator();
    valueRow("Jogo", "Velmora Quenth \u00b7 SLUS-90909 (NTSC-U)");
    endCard();

    beginCard("credits", "CR\u00c9DITOS");
    valueRow("\u00cdcones de controle", "\u00cdcones do pr\u00f3prio launcher (CC0) \u00b7 launcher/assets/icons",
             palette::muted);
    ImGui::Separator();
    valueRow("Interface", "Dear ImGui \u00b7 rlImGui", palette::muted);
    ImGui::Separator();
    valueRow("Janela e entrada", "raylib", palette::muted);
    ImGui::Separator();
    valueRow("Recompilador", "PS2Recomp", palette::muted);
    endCard();
}

}  // namespace ui
