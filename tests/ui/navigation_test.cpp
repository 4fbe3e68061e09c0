// The whole window driven without a mouse: the keyboard (arrows, Tab, Enter,
// Space, Esc) and a pad (D-pad, A, B), through every page.
#include "launcher/app.h"
#include "support/temp_dir.h"
#include "ui/headless_gui.h"
#include "ui/launcher_window.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <set>

using testing_support::writeFile;

namespace {

// The four moves of the walk, on one device.
struct Device {
    const char* name;
    ImGuiKey down, act, right, back;
};

constexpr Device kKeyboard = {"teclado", ImGuiKey_DownArrow, ImGuiKey_Enter, ImGuiKey_RightArrow, ImGuiKey_Escape};
constexpr Device kPad = {"controle", ImGuiKey_GamepadDpadDown, ImGuiKey_GamepadFaceDown, ImGuiKey_GamepadDpadRight,
                         ImGuiKey_GamepadFaceRight};

class Navigation : public testing_support::LauncherWindow {
protected:
    explicit Navigation(float height = 760) : LauncherWindow(height) {}
    void SetUp() override {
        LauncherWindow::SetUp();
        writeFile(tmp / "mods/tex/mod.ini", "[mod]\nname=Texturas\n");
        app->scanMods();
        gui.frames(2);
    }
    // Tabs once round, collecting every widget the focus went to.
    std::set<ImGuiID> tabRound() {
        std::set<ImGuiID> seen;
        for (int i = 0; i < 120; ++i) {
            gui.pressKey(ImGuiKey_Tab);
            if (GImGui->NavId != 0 && !seen.insert(GImGui->NavId).second) break;
        }
        return seen;
    }
    // Tabs until the focus is on that widget.
    void tabTo(const std::string& label, int nth = 0) {
        for (int i = 0; i < 120 && !gui.focusOn(label, nth); ++i) gui.pressKey(ImGuiKey_Tab);
        ASSERT_TRUE(gui.focusOn(label, nth)) << label << " #" << nth;
    }
};

TEST_F(Navigation, EveryPageByKeysAndByPad) {
    for (const Device& device : {kKeyboard, kPad}) {
        SCOPED_TRACE(device.name);
        state.page = 0;
        gui.frames(2);
        gui.pressKey(device.back);  // with nothing focused, back puts the focus on the page's item
        ASSERT_TRUE(gui.focusOn("n", 0));
        for (int page = 1; page < ui::kPageCount; ++page) {
            gui.pressKey(device.down);
            ASSERT_TRUE(gui.focusOn("n", page)) << page;
            gui.pressKey(device.act);
            EXPECT_EQ(state.page, page);
            gui.pressKey(device.right);
            gui.frames(2);
            if (page != 5) {
                EXPECT_GT(gui.focusRect().Min.x, 252) << "into the page " << page;
                EXPECT_LT(gui.focusRect().GetHeight(), 60) << "on one of its controls, not the page";
            } else {
                EXPECT_TRUE(gui.focusOn("n", page)) << "About has no controls: the focus stays in the sidebar";
            }
            gui.pressKey(device.back);
            EXPECT_TRUE(gui.focusOn("n", page)) << "back to the sidebar from page " << page;
        }
    }
}

// Tall enough that no page scrolls, so every widget is drawn in every frame.
class TallNavigation : public Navigation {
protected:
    TallNavigation() : Navigation(1600) {}
};

TEST_F(TallNavigation, TabReachesEveryControlOfEveryPage) {
    struct Expected {
        int page;
        std::vector<std::pair<const char*, int>> widgets;
    };
    const Expected pages[] = {
        {0, {{"##iso", 0}, {"Procurar\u2026", 0}, {"Atualizar", 0}, {"JOGAR", 0}}},
        {1, {{"##res", 0}, {"t", 0}, {"t", 1}, {"s", 0}, {"s", 3}, {"##gamma", 0}, {"s", 4}, {"s", 5}}},
        {2, {{"s", 0}, {"s", 1}, {"X", 0}, {"Espa\u00e7o", 0}, {"##sens", 0}, {"Restaurar padr\u00e3o", 0}}},
        {3, {{"t", 0}, {"Recarregar", 0}}},
        {4, {{"##lang", 0}, {"t", 0}, {"t", 1}, {"Salvar relat\u00f3rio", 0}}},
        {5, {{"n", 0}, {"n", 5}}},
    };
    for (const Expected& expected : pages) {
        state.page = expected.page;
        gui.frames(2);
        gui.pressKey(ImGuiKey_Escape);  // from the page's item in the sidebar
        const auto seen = tabRound();
        for (auto [label, nth] : expected.widgets)
            EXPECT_EQ(seen.count(gui.idOf(label, nth)), 1u) << "page " << expected.page << ": " << label << " #" << nth;
    }
}

TEST_F(Navigation, ControlsWorkByKeysAndByPad) {
    auto& s = app->settings;
    state.page = 1;
    gui.frames(2);
    gui.pressKey(ImGuiKey_DownArrow);

    tabTo("t", 0);  // Tela cheia
    gui.pressKey(ImGuiKey_Space);
    EXPECT_TRUE(s.fullscreen);
    gui.pressKey(ImGuiKey_Enter);
    EXPECT_FALSE(s.fullscreen);
    tabTo("t", 1);  // Widescreen
    gui.pressKey(ImGuiKey_GamepadFaceDown);
    EXPECT_FALSE(s.widescreen);

    tabTo("s", 1);  // 2x
    gui.pressKey(ImGuiKey_Enter);
    EXPECT_EQ(s.internal_scale, 2);
    gui.pressKey(ImGuiKey_GamepadDpadRight);
    EXPECT_TRUE(gui.focusOn("s", 2));
    gui.pressKey(ImGuiKey_GamepadFaceDown);
    EXPECT_EQ(s.internal_scale, 3);

    gui.pressKey(ImGuiKey_DownArrow);  // the gamma slider below the segments
    ASSERT_TRUE(gui.focusOn("##gamma"));
    gui.pressKey(ImGuiKey_Space);  // take it, move it, let go
    for (int i = 0; i < 3; ++i) gui.pressKey(ImGuiKey_RightArrow);
    gui.pressKey(ImGuiKey_Space);
    EXPECT_GT(s.gamma, 1.16f);
    const float raised = s.gamma;
    gui.pressKey(ImGuiKey_GamepadFaceDown);
    for (int i = 0; i < 6; ++i) gui.pressKey(ImGuiKey_GamepadDpadLeft);
    gui.pressKey(ImGuiKey_GamepadFaceDown);
    EXPECT_LT(s.gamma, raised);
    EXPECT_TRUE(gui.focusOn("##gamma")) << "the focus stays while the slider moves";

    tabTo("##res");
    gui.pressKey(ImGuiKey_Enter);  // the list opens on the current row, 2560 x 1440
    gui.frames(2);
    gui.pressKey(ImGuiKey_DownArrow);
    gui.pressKey(ImGuiKey_Enter);
    EXPECT_EQ(s.resolution, 4);
    gui.pressKey(ImGuiKey_GamepadFaceDown);
    gui.frames(2);
    gui.pressKey(ImGuiKey_GamepadDpadUp);
    gui.pressKey(ImGuiKey_GamepadFaceDown);
    EXPECT_EQ(s.resolution, 3);

    gui.pressKey(ImGuiKey_Escape);  // nothing open any more: back to the sidebar
    EXPECT_TRUE(gui.focusOn("n", 1));
    tabTo("JOGAR");
}

TEST_F(Navigation, ModSwitchAndPlayButtonByPad) {
    state.page = 3;
    gui.frames(2);
    gui.pressKey(ImGuiKey_GamepadDpadDown);
    tabTo("t", 0);
    gui.pressKey(ImGuiKey_GamepadFaceDown);
    EXPECT_TRUE(app->mods[0].enabled);

    gui.pressKey(ImGuiKey_GamepadFaceRight);
    EXPECT_TRUE(gui.focusOn("n", 3));
    tabTo("JOGAR");
    gui.pressKey(ImGuiKey_GamepadFaceDown);
    EXPECT_EQ(app->status.newest(), "Runtime n\u00e3o encontrado. Compile o runtime primeiro (ps2recomp/rebuild_ee.sh).");
}

TEST_F(Navigation, KeyCaptureTakesNavigationKeysWithoutMovingTheFocus) {
    state.page = 2;
    gui.frames(2);
    gui.pressKey(ImGuiKey_DownArrow);
    tabTo("X");  // Cruz (X), primary
    const ImRect button = gui.focusRect();
    // The window library hands every key both to the capture's queue and to Dear ImGui.
    const std::pair<ImGuiKey, int> keys[] = {
        {ImGuiKey_DownArrow, 264}, {ImGuiKey_Tab, 258}, {ImGuiKey_Escape, 256}, {ImGuiKey_Enter, 257}, {ImGuiKey_Space, 32},
    };
    for (auto [key, code] : keys) {
        gui.pressKey(ImGuiKey_Enter);
        ASSERT_EQ(state.capture_action, 0) << code;
        ASSERT_EQ(state.capture_slot, 0);
        fake_platform::queueKey(code);
        gui.pressKey(key);
        EXPECT_EQ(app->settings.keys["cross"][0], code);
        EXPECT_EQ(state.capture_action, -1);
        EXPECT_EQ(state.page, 2);
        const ImRect now = gui.focusRect();
        EXPECT_TRUE(now.Min.x == button.Min.x && now.Min.y == button.Min.y) << "the focus stays on the button, " << code;
        gui.frames(2);
    }

    // With a pad: A arms, the D-pad neither moves nor is taken, B gives up.
    gui.pressKey(ImGuiKey_GamepadFaceDown);
    ASSERT_EQ(state.capture_action, 0);
    gui.pressKey(ImGuiKey_GamepadDpadDown);
    EXPECT_EQ(state.capture_action, 0);
    EXPECT_EQ(gui.focusRect().Min.y, button.Min.y);
    gui.pressKey(ImGuiKey_GamepadFaceRight);
    EXPECT_EQ(state.capture_action, -1);
    EXPECT_EQ(app->settings.keys["cross"][0], 32);
    EXPECT_EQ(gui.focusRect().Min.y, button.Min.y) << "giving up the capture is not a step back";
}

}  // namespace
