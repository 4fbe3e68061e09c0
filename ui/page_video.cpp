// The Video page: window, renderer, image effects and frame rate.
#include "launcher/app.h"
#include "ui/pages.h"
#include "ui/palette.h"
#include "ui/widgets.h"

#include "imgui.h"

#include <algorithm>

namespace ui {

namespace {

constexpr float kWideControl = 240;

// Writes straight into the caller's value while the slider is dragged. The label goes to
// optionRow, so id can be a "##" name that ImGui hashes but doesn't show; it must differ from the
// other ids in the same card.
void sliderRow(const char* label, const char* id, float* value, float low, float high) {
    optionRow(label);
    placeAtRight(kWideControl);
    ImGui::SetNextItemWidth(kWideControl);
    ImGui::SliderFloat(id, value, low, high, "%.2f");
}

// An effect's switch and, while it is on, its strength right below it.
void effectRows(const char* label, const char* hint, bool* on, const char* strength_label, const char* id,
                float* strength) {
    toggleRow(label, hint, on);
    // Tested after toggleRow has had the chance to change *on, so the slider follows the switch
    // within the same frame. Switching off leaves *strength as it was, and the slider's low end of
    // 0.05 keeps an enabled effect from being dragged down to nothing.
    if (*on) sliderRow(strength_label, id, strength, 0.05f, 1.0f);
}

void windowCard(launcher::Settings& s) {
    beginCard("win", "JANELA");
    optionRow("Resolu\u00e7\u00e3o da janela");
    placeAtRight(220);
    ImGui::SetNextItemWidth(220);
    if (ImGui::BeginCombo("##res", launcher::resolutionPreset(s).label)) {
        // The row's index is what s.resolution stores, so reordering kResolutions would change
        // what an already stored choice means.
        for (int i = 0; i < static_cast<int>(launcher::kResolutions.size()); ++i) {
            const bool chosen = i == s.resolution;
            if (ImGui::Selectable(launcher::kResolutions[static_cast<size_t>(i)].label, chosen)) s.resolution = i;
            if (chosen) ImGui::SetItemDefaultFocus();  // the keyboard and the pad start on the chosen row
        }
        // ImGui wants EndCombo only when BeginCombo returned true, hence its place inside the if.
        ImGui::EndCombo();
    }
    // Comes after the combo, so picking the custom entry shows its two fields in the same frame.
    if (s.resolution == launcher::kCustomResolution) {
        ImGui::Dummy(ImVec2(0, 4));
        placeAtRight(220);
        ImGui::SetNextItemWidth(104);
        // A step of 0 hides ImGui's plus and minus buttons, leaving the whole 104 for the number.
        ImGui::InputInt("##cw", &s.custom_w, 0, 100);
        ImGui::SameLine();
        ImGui::SetNextItemWidth(104);
        ImGui::InputInt("##ch", &s.custom_h, 0, 100);
        // Runs on each frame that shows the fields, after both have written: a width of 100
        // becomes 320, and 9000 becomes 7680. With another preset chosen, the custom size isn't
        // touched.
        s.custom_w = std::clamp(s.custom_w, 320, 7680);
        s.custom_h = std::clamp(s.custom_h, 240, 4320);
    }
    ImGui::Separator();
    toggleRow("Tela cheia", nullptr, &s.fullscreen);
    ImGui::Separator();
    toggleRow("Widescreen 16:9", "usa a op\u00e7\u00e3o 16:9 do pr\u00f3prio jogo", &s.widescreen);
    endCard();
}

// native changes only the status text here; the scale and gamma stay editable without the module.
void rendererCard(launcher::Settings& s, bool native) {
    beginCard("rend", "RENDERIZA\u00c7\u00c3O");
    optionRow("Renderizador", "Metal no Mac, Vulkan no Windows");
    ImGui::PushStyleColor(ImGuiCol_Text, native ? palette::positive : palette::muted);
    rightAligned(native ? "Nativo (Metal)" : "m\u00f3dulo n\u00e3o encontrado");
    ImGui::PopStyleColor();
    ImGui::Separator();
    optionRow("Resolu\u00e7\u00e3o interna", "m\u00faltiplo da resolu\u00e7\u00e3o do PS2");
    placeAtRight(kWideControl);
    static const char* const scales[] = {"1\u00d7", "2\u00d7", "3\u00d7", "4\u00d7"};
    // Segments count from 0 and the setting from 1: a stored 3 selects index 2, "3×", and is
    // written back as 2 + 1.
    int scale = s.internal_scale - 1;
    if (segmented("scale", scales, 4, &scale, kWideControl)) s.internal_scale = scale + 1;
    ImGui::Separator();
    optionRow("Gama", "acima de 1 clareia as sombras");
    placeAtRight(kWideControl);
    ImGui::SetNextItemWidth(kWideControl);
    ImGui::SliderFloat("##gamma", &s.gamma, 0.8f, 1.6f, "%.2f");
    endCard();
}

void effectsCard(launcher::Settings& s) {
    beginCard("fx", "EFEITOS DE IMAGEM");
    optionRow("Suavizar bordas", "SMAA: bordas limpas sem borrar texturas \u00b7 FXAA: mais leve");
    placeAtRight(kWideControl);
    static const char* const modes[] = {"Desligado", "FXAA", "SMAA"};
    // The setting is the segment's index itself (0 off, 1 FXAA, 2 SMAA), so the order of modes
    // must not change.
    segmented("aa", modes, 3, &s.aa, kWideControl);
    ImGui::Separator();
    effectRows("Nitidez", "real\u00e7a detalhes e texturas sem criar halos", &s.sharpen_on, "Intensidade da nitidez",
               "##sharpen", &s.sharpen);
    ImGui::Separator();
    effectRows("Oclus\u00e3o de ambiente", "sombra nos cantos e onde objetos se encostam", &s.ao_on,
               "Intensidade da oclus\u00e3o", "##ao", &s.ao);
    ImGui::Separator();
    effectRows("Sombras suaves", "tira o serrilhado da sombra da lanterna", &s.soft_shadows_on, "Suavidade", "##soft",
               &s.soft_shadows);
    endCard();
}

void rateCard(launcher::Settings& s) {
    beginCard("rate", "TAXA DE QUADROS");
    optionRow("Quadros por segundo", "30 = original \u00b7 60 = mais fluido");
    placeAtRight(160);
    static const char* const rates[] = {"30", "60"};
    // Any stored rate maps to one of two segments: 45 shows as 30, and 120 as 60. The stored
    // number is replaced only when segmented returns true.
    int index = s.tick_rate > 59 ? 1 : 0;
    if (segmented("hz", rates, 2, &index, 160)) s.tick_rate = index == 1 ? 60 : 30;
    endCard();
}

}  // namespace

void pageVideo(launcher::App& app) {
    launcher::Settings& s = app.settings;
    windowCard(s);
    // Asked once, so the renderer's status and the presence of the effects card agree within a
    // frame.
    const bool native = app.nativeRendererAvailable();
    rendererCard(s, native);
    if (native) effectsCard(s);
    rateCard(s);
}

}  // namespace ui
