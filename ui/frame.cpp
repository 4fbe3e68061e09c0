#include "launcher/app.h"
#include "ui/palette.h"
#include "ui/ui.h"

#include "imgui.h"

#include <cstdio>

namespace ui {

void draw(launcher::App&, State&, float width, float height) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, height));
    ImGui::Begin("##root", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::End();
}

void onFileDropped(launcher::App& app, State& state, const std::string& path) {
    app.settings.iso = path;
    std::snprintf(state.iso_buf, sizeof state.iso_buf, "%s", path.c_str());
    if (state.page != 0) {
        state.page = 0;
        state.fade = 0.0f;
    }
}

}  // namespace ui
