// The Advanced page: language, diagnostics and the runner's environment, live.
#include "launcher/app.h"
#include "launcher/report.h"
#include "ui/pages.h"
#include "ui/palette.h"
#include "ui/platform.h"
#include "ui/ui.h"
#include "ui/widgets.h"

#include "imgui.h"

namespace ui {

namespace {

// One row of the language list: the player reads name, while code is what goes into the settings
// and what languageIndex looks up.
struct Language {
    const char* name;
    const char* code;
};

// Entry 0 is also the fallback of languageIndex, so Portuguese has to stay first. The loops over
// this table count to 6, so a new language needs those bounds raised too.
constexpr Language kLanguages[] = {
    {"Portugu\u00eas (Brasil)", "pt"}, {"English", "en"}, {"Fran\u00e7ais", "fr"},
    {"Deutsch", "de"},                 {"Italiano", "it"}, {"Espa\u00f1ol", "es"},
};

// Unknown codes (written by hand, say) show as Portuguese but are kept as they are.
int languageIndex(const std::string& code) {
    if (code.size() != 2) return 0;
    // Starts at 1 because "pt" reaches 0 through the fallback anyway: "fr" gives 2, "pt" and "xx"
    // both give 0.
    for (int i = 1; i < 6; ++i)
        if (code == kLanguages[i].code) return i;
    return 0;
}

}  // namespace

// Leaves the outcome in report_saved and report_message, which pageAdvanced draws until the next
// save replaces them. The disc watch is refreshed first, since gatherReport is handed the same
// state.disc.
void saveSupportReport(launcher::App& app, State& state) {
    app.refreshDiscWatch(state.disc, platformTime());  // what the watch's worker has found so far
    const launcher::ReportFacts facts = launcher::gatherReport(app, {graphicsRenderer(), graphicsVersion()}, &state.disc);
    const std::string path = launcher::reportPath(app);
    state.report_saved = launcher::writeReport(path, launcher::reportText(facts));
    // Only the message uses the home-relative form; the file is written at path as it stands.
    const std::string shown = launcher::homeRelative(path, facts.home_paths);
    state.report_message = (state.report_saved ? "Relat\u00f3rio salvo em " : "N\u00e3o foi poss\u00edvel gravar ") + shown;
}

// The controls write straight into app.settings, and the environment card comes last, so a change
// made higher up is already in the settings when buildEnv runs.
void pageAdvanced(launcher::App& app, State& state) {
    launcher::Settings& s = app.settings;
    beginCard("adv", "JOGO");
    optionRow("Idioma", "portugu\u00eas usa a tradu\u00e7\u00e3o com acentos");
    const int current = languageIndex(s.language);
    placeAtRight(220);
    ImGui::SetNextItemWidth(220);
    if (ImGui::BeginCombo("##lang", kLanguages[current].name)) {
        for (int i = 0; i < 6; ++i) {
            // With an unknown code the Portuguese row is the marked one, and picking it replaces
            // that code with "pt".
            if (ImGui::Selectable(kLanguages[i].name, i == current)) s.language = kLanguages[i].code;
            if (i == current) ImGui::SetItemDefaultFocus();  // the keyboard and the pad start on the chosen row
        }
        // Dear ImGui wants EndCombo only when BeginCombo returned true, hence its place inside the
        // if.
        ImGui::EndCombo();
    }
    ImGui::Separator();
    toggleRow("Mostrar FPS no terminal", "sen\u00e3o s\u00f3 registra travadas", &s.show_fps);
    ImGui::Separator();
    toggleRow("Modo depura\u00e7\u00e3o", "painel de depura\u00e7\u00e3o do runtime", &s.debug);
    ImGui::Separator();
    endCard();

    beginCard("report", "SUPORTE");
    optionRow("Relat\u00f3rio de suporte", "um arquivo de texto para anexar ao pedir ajuda");
    placeAtRight(160);
    // Handled before the message is drawn, so the result of a click shows in the same frame.
    if (ImGui::Button("Salvar relat\u00f3rio", ImVec2(160, 0))) saveSupportReport(app, state);
    if (!state.report_message.empty()) {
        ImGui::Dummy(ImVec2(0, 4));
        statusLine(state.report_saved ? palette::positive : palette::warning, state.report_message.c_str());
    }
    endCard();

    beginCard("env", "VARI\u00c1VEIS DE AMBIENTE");
    for (const auto& [name, value] : app.buildEnv()) {
        ImGui::PushStyleColor(ImGuiCol_Text, palette::muted);
        ImGui::Text("%s", name.c_str());
        ImGui::PopStyleColor();
        ImGui::SameLine(260);  // a fixed column from the card's left edge
        ImGui::TextUnformatted(value.empty() ? "(vazio)" : value.c_str());
    }
    endCard();
}

}  // namespace ui
