/*
 * Sets the look of the interface: applyTheme writes spacing, roundings and colours into the style
 * of the current Dear ImGui context, which must therefore exist before the call. It also keeps two
 * of the fonts it is given, and the getters return those pointers, null until then. Separately,
 * fitSize finds the font size at which a text stays within a width.
 */
#include "ui/palette.h"
#include "ui/ui.h"
#include "ui/widgets.h"

#include "imgui.h"

namespace ui {

namespace {
// Borrowed pointers, not freed here: the fonts must stay alive for as long as the getters' results
// are used.
ImFont* font_medium = nullptr;
ImFont* font_large = nullptr;

ImVec4 colour(ImU32 packed) { return ImGui::ColorConvertU32ToFloat4(packed); }
}  // namespace

ImFont* fontMedium() { return font_medium; }
ImFont* fontLarge() { return font_large; }

void applyTheme(ImFont*, ImFont* medium, ImFont* large) {
    font_medium = medium;
    font_large = large;

    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowPadding = ImVec2(0, 0);
    style.WindowRounding = 0;
    style.ChildRounding = 10;
    style.PopupRounding = 8;
    style.FramePadding = ImVec2(12, 8);
    style.FrameRounding = 8;
    style.FrameBorderSize = 0;
    style.ItemSpacing = ImVec2(10, 8);
    style.ScrollbarSize = 10;
    style.ScrollbarRounding = 8;
    style.GrabRounding = 8;

    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = colour(palette::text);
    c[ImGuiCol_TextDisabled] = colour(palette::muted);
    c[ImGuiCol_WindowBg] = colour(palette::background);
    c[ImGuiCol_ChildBg] = colour(palette::card);
    c[ImGuiCol_PopupBg] = colour(palette::control);
    c[ImGuiCol_Border] = colour(palette::line);
    c[ImGuiCol_FrameBg] = colour(palette::control);
    c[ImGuiCol_FrameBgHovered] = colour(palette::line);
    c[ImGuiCol_FrameBgActive] = colour(palette::line);
    c[ImGuiCol_Button] = colour(palette::control);
    c[ImGuiCol_ButtonHovered] = colour(palette::line);
    c[ImGuiCol_ButtonActive] = colour(palette::accent_24);
    c[ImGuiCol_Header] = colour(palette::accent_24);
    c[ImGuiCol_HeaderHovered] = colour(palette::accent_35);
    c[ImGuiCol_HeaderActive] = colour(palette::accent_47);
    c[ImGuiCol_Separator] = colour(palette::line);
    c[ImGuiCol_SliderGrab] = colour(palette::accent);
    c[ImGuiCol_SliderGrabActive] = colour(palette::bright_accent);
    c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_ScrollbarGrab] = colour(palette::line);
    c[ImGuiCol_TextSelectedBg] = colour(palette::accent_39);
    c[ImGuiCol_NavCursor] = colour(palette::accent);
}

// Relies on text width growing in proportion to font size: a text 300 wide at size 20 with
// max_width 240 gives 20 * 240 / 300 = 16. A text that already fits keeps its size, and an empty
// one never reaches the division.
float fitSize(ImFont* font, float size, const char* text, float max_width) {
    ImGui::PushFont(font, size);
    float width = ImGui::CalcTextSize(text).x;
    ImGui::PopFont();
    if (width > max_width && width > 0.0f) return size * max_width / width;
    return size;
}

}  // namespace ui
