// The Controls page: input device, gamepad mapping, key bindings with
// capture and conflict marking, and the mouse sensitivity.
#include "launcher/app.h"
#include "ui/pages.h"
#include "ui/palette.h"
#include "ui/platform.h"
#include "ui/ui.h"
#include "ui/widgets.h"

#include "imgui.h"
#include "imgui_internal.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <string>

namespace ui {

namespace {

// keyboardView compares this with each action's group byte for byte, so spelling and accent must
// match launcher::kActions.
const char* const kCameraGroup = "C\u00e2mera";

// Looked up by action id and built once, on the first call. An id without an entry is no error:
// gamepadView leaves the right side of its row blank.
const std::map<std::string, const char*>& xboxNames() {
    static const std::map<std::string, const char*> names = {
        {"cross", "A"},
        {"circle", "B"},
        {"square", "X"},
        {"triangle", "Y"},
        {"l1", "LB"},
        {"r1", "RB"},
        {"l2", "LT"},
        {"r2", "RT"},
        {"l3", "Clique do anal\u00f3gico esq."},
        {"r3", "Clique do anal\u00f3gico dir."},
        {"start", "Menu"},
        {"select", "Ver"},
        {"up", "Direcional \u2191"},
        {"down", "Direcional \u2193"},
        {"left", "Direcional \u2190"},
        {"right", "Direcional \u2192"},
        {"ls_up", "Anal\u00f3gico esq. \u2191"},
        {"ls_down", "Anal\u00f3gico esq. \u2193"},
        {"ls_left", "Anal\u00f3gico esq. \u2190"},
        {"ls_right", "Anal\u00f3gico esq. \u2192"},
        {"rs_up", "Anal\u00f3gico dir. \u2191"},
        {"rs_down", "Anal\u00f3gico dir. \u2193"},
        {"rs_left", "Anal\u00f3gico dir. \u2190"},
        {"rs_right", "Anal\u00f3gico dir. \u2192"},
    };
    return names;
}

void iconThenLabel(const launcher::Action& action) {
    ImGui::AlignTextToFramePadding();
    // SameLine runs only when an icon was drawn; otherwise the label would join the line of
    // whatever came before it.
    if (drawActionIcon(action.id, 30)) ImGui::SameLine(0, 12);
    ImGui::TextUnformatted(action.label);
}

void gamepadView(State& state) {
    // Only keyboardView reads the awaited key, so a capture left armed there would still be
    // waiting when the player switched back, and would take the next key pressed.
    state.capture_action = -1;
    beginCard("pad", "CONTROLE");
    const std::string name = gamepadName();
    const ImU32 colour = !name.empty() ? palette::positive : palette::muted;
    statusLine(colour, !name.empty() ? name.c_str() : "Nenhum controle detectado. Conecte um por USB ou Bluetooth.");
    endCard();

    beginCard("padmap", "MAPEAMENTO");
    colouredText(palette::muted,
                 "O layout do controle segue o PS2 e ainda n\u00e3o \u00e9 edit\u00e1vel. Bot\u00f5es equivalentes no "
                 "padr\u00e3o Xbox:");
    ImGui::Dummy(ImVec2(0, 4));
    for (size_t i = 0; i < launcher::kActions.size(); ++i) {
        const launcher::Action& action = launcher::kActions[i];
        ImGui::PushID(static_cast<int>(i));
        iconThenLabel(action);
        auto xbox = xboxNames().find(action.id);
        ImGui::PushStyleColor(ImGuiCol_Text, palette::muted);
        rightAligned(xbox != xboxNames().end() ? xbox->second : "");
        ImGui::PopStyleColor();
        ImGui::PopID();
    }
    endCard();
}

}  // namespace

namespace {
// Takes an index into kActions and slot 0 or 1, neither of them checked. A result of 0 means that
// the slot has no key.
int boundKey(const launcher::Settings& s, size_t action, int slot) {
    return launcher::binding(s, launcher::kActions[action].id)[static_cast<size_t>(slot)];
}
}  // namespace

// Looks through both slots of the actions in kActions, leaving out only the slot asked about, so
// one key in both slots of a single action is a conflict too.
bool keyInConflict(const launcher::Settings& s, size_t action, int slot) {
    const int code = boundKey(s, action, slot);
    // Without this, two empty slots would count as sharing a key.
    if (code == 0) return false;
    for (size_t a = 0; a < launcher::kActions.size(); ++a)
        for (int t = 0; t < 2; ++t)
            if ((a != action || t != slot) && boundKey(s, a, t) == code) return true;
    return false;
}

namespace {

void keyButton(launcher::Settings& s, State& state, size_t action, int slot) {
    // A reference into the settings, so the right click below clears the stored key itself.
    auto& binding = s.keys[launcher::kActions[action].id];
    const bool conflict = keyInConflict(s, action, slot);
    const bool armed = state.capture_action == static_cast<int>(action) && state.capture_slot == slot;
    // Slot 0 starts 290 units from the window's right edge and slot 1 starts 150 from it. At 126
    // wide, that leaves 14 between the buttons and 24 after the last.
    ImGui::SameLine(ImGui::GetWindowWidth() - 20 - (slot == 1 ? 130 : 270));
    ImGui::PushID(slot);
    ImGui::PushStyleColor(ImGuiCol_Button, armed ? palette::accent_24 : palette::control);
    if (conflict) ImGui::PushStyleColor(ImGuiCol_Text, palette::warning);
    const std::string caption = armed ? "pressione\u2026" : launcher::keyName(binding[static_cast<size_t>(slot)]);
    // One id whatever the caption says, so the focus stays on the button while it waits and after.
    if (ImGui::Button((caption + "###key").c_str(), ImVec2(126, 0))) {
        // State holds a single action and slot, so a click on another button moves the capture
        // there, and at most one button waits.
        state.capture_action = static_cast<int>(action);
        state.capture_slot = slot;
    }
    // conflict was read once at the top, so the pops match the pushes whatever happens to the
    // binding in between.
    ImGui::PopStyleColor(conflict ? 2 : 1);
    if (conflict && ImGui::IsItemHovered()) ImGui::SetTooltip("Esta tecla tamb\u00e9m est\u00e1 em outra a\u00e7\u00e3o");
    if (ImGui::IsItemClicked(1)) binding[static_cast<size_t>(slot)] = 0;
    ImGui::PopID();
}

// While a key is awaited every keyboard and pad key belongs to the capture, so
// Dear ImGui neither moves, tabs, activates nor cancels with it; a key held when
// the capture ends stays ours until it is released.
void holdKeysForCapture(ImGuiID owner) {
    // One run covers both devices because Dear ImGui numbers the gamepad keys right after the
    // keyboard ones. The mouse buttons come later and stay free, so a click can still cancel or
    // move the capture.
    for (int key = ImGuiKey_Keyboard_BEGIN; key < ImGuiKey_Gamepad_END; ++key)
        ImGui::SetKeyOwner(static_cast<ImGuiKey>(key), owner);
}

// Settles a waiting capture before drawing, so a new key and its conflicts show in the same frame.
// A capture armed by a button below gets its key in a later frame at the earliest.
void keyboardView(launcher::App& app, State& state) {
    launcher::Settings& s = app.settings;
    // The same id owns the held keys and is passed to the test of the pad's B below, which would
    // not see the key under another owner.
    const ImGuiID capture = ImGui::GetID("capture");
    if (state.capture_action >= 0) {
        const int key = nextKeyPressed();
        // A key wins over a cancelling click in the same frame. One that is already in use is
        // accepted as well, and keyInConflict then marks the slots that share it.
        if (key > 0) {
            s.keys[launcher::kActions[static_cast<size_t>(state.capture_action)].id]
                  [static_cast<size_t>(state.capture_slot)] = key;
            state.capture_action = -1;
        } else if ((ImGui::IsMouseClicked(0) && !ImGui::IsAnyItemHovered()) ||
                   ImGui::IsKeyPressed(ImGuiKey_GamepadFaceRight, 0, capture)) {
            state.capture_action = -1;  // a click elsewhere, or the pad's B: a pad has no key to give
        }
    }

    std::string previous_group;
    bool card_open = false;
    for (size_t i = 0; i < launcher::kActions.size(); ++i) {
        const launcher::Action& action = launcher::kActions[i];
        // Skipped ahead of the group test, so this group opens no card.
        if (std::string(action.group) == kCameraGroup) continue;  // the mouse steers the camera
        // A card starts whenever the group differs from the previous row's, so the actions of a
        // group must stand together in kActions: split up, they would open two cards with the same
        // id.
        if (action.group != previous_group) {
            if (card_open) endCard();
            char id[64];
            std::snprintf(id, sizeof id, "grp_%s", action.group);
            beginCard(id, groupTitle(action.group).c_str());
            card_open = true;
            previous_group = action.group;
        } else {
            ImGui::Dummy(ImVec2(0, 2));
        }
        // The buttons carry only their slot and "key" in their ids, so the row index is what tells
        // one action's buttons from another's.
        ImGui::PushID(static_cast<int>(i));
        iconThenLabel(action);
        // Slot 0 lands to the left although it is drawn second, since keyButton places each by its
        // distance from the right edge.
        keyButton(s, state, i, 1);
        keyButton(s, state, i, 0);
        ImGui::PopID();
    }
    // The loop closes a card only when another group begins, so the last one is left to close
    // here.
    if (card_open) endCard();
    // Tested after the buttons, so a capture armed in this frame holds the keys at once.
    if (state.capture_action >= 0) holdKeysForCapture(capture);

    beginCard("mouse", "MOUSE");
    optionRow("Sensibilidade da c\u00e2mera", "o mouse controla a c\u00e2mera");
    placeAtRight(240);
    ImGui::SetNextItemWidth(240);
    ImGui::SliderInt("##sens", &s.mouse_sens, 1, 100, "%d%%");
    endCard();
    colouredText(palette::muted, "Dica: bot\u00e3o direito em uma tecla remove o atalho.");
}

}  // namespace

std::string groupTitle(const std::string& group) {
    std::string title = group;
    // The cast matters: bytes of accented letters can be negative as char, which std::toupper does
    // not accept. In the default "C" locale it changes ASCII letters only, so "Câmera" becomes
    // "CâMERA" here and "CÂMERA" below.
    for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const std::pair<const char*, const char*> accented[] = {
        {"\u00f5", "\u00d5"}, {"\u00e3", "\u00c3"}, {"\u00e2", "\u00c2"},
        {"\u00e7", "\u00c7"}, {"\u00e9", "\u00c9"}, {"\u00e1", "\u00c1"},
    };
    // Both cases of these letters take two bytes in UTF-8, so replacing in place keeps the length
    // and the search can step on by 2. A letter missing from the table stays lower case.
    for (const auto& [lower, upper] : accented)
        for (size_t at = title.find(lower); at != std::string::npos; at = title.find(lower, at + 2))
            title.replace(at, 2, upper);
    return title;
}

void pageControls(launcher::App& app, State& state) {
    static const char* const devices[] = {"Teclado e mouse", "Controle"};
    segmented("device", devices, 2, &app.settings.device, 360);
    ImGui::Dummy(ImVec2(0, 8));
    // Read after the selector, which is given a pointer to the same setting; a value other than 1
    // shows the keyboard view.
    if (app.settings.device == 1)
        gamepadView(state);
    else
        keyboardView(app, state);
}

}  // namespace ui
