/*
 * Opens the settings, mods and support pages in the headless window, clicks their widgets as a
 * player would, and checks what lands in app->settings, in the interface's state and on the
 * screen. show() must come before the clicks, since a widget can be found only once its page has
 * been drawn. Toggles share the label "t" and segments the label "s", so both are picked by their
 * place in page order, and a card that appears or goes shifts the numbers after it. Key presses
 * for a capture go through fake_platform::queueKey, and a following frame takes them.
 */
#include "launcher/app.h"
#include "launcher/report.h"
#include "support/temp_dir.h"
#include "ui/headless_gui.h"
#include "ui/launcher_window.h"
#include "ui/pages.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testing_support::writeFile;
using Binding = std::array<int, 2>;

namespace {

// Tall enough that no page scrolls.
class Page : public testing_support::LauncherWindow {
protected:
    Page() : LauncherWindow(1600) {}
    void show(int page) {
        state.page = page;
        gui.frames(3);
    }
    // Slot 0 is the primary key and slot 1 the secondary, with 0 for an unbound slot. The
    // reference lets a test both plant a binding before the page is drawn and read back what a
    // click stored.
    Binding& keys(const char* id) { return app->settings.keys[id]; }
};

TEST(GroupTitle, CapitalsWithTheirAccents) {
    EXPECT_EQ(ui::groupTitle("Bot\u00f5es"), "BOT\u00d5ES");
    EXPECT_EQ(ui::groupTitle("C\u00e2mera"), "C\u00c2MERA");
    EXPECT_EQ(ui::groupTitle("Dire\u00e7\u00e3o \u00e1 \u00e9 \u00ed"), "DIRE\u00c7\u00c3O \u00c1 \u00c9 \u00ed");
}

TEST_F(Page, KeyCaptureStoresAnyKeyIncludingEsc) {
    show(2);
    gui.clickOn("X");  // cross, primary
    EXPECT_EQ(state.capture_action, 0);
    EXPECT_EQ(state.capture_slot, 0);
    gui.frames();
    EXPECT_TRUE(gui.has("pressione\u2026"));
    fake_platform::queueKey(256);
    gui.frames();
    // Only the armed slot changes: 256 (Esc) replaces the primary key, while 32 (Space) stays as
    // the secondary.
    EXPECT_EQ(keys("cross"), (Binding{256, 32}));
    EXPECT_EQ(state.capture_action, -1);
    gui.frames();
    EXPECT_TRUE(gui.has("Esc"));
}

TEST_F(Page, CaptureMovesOrCancels) {
    show(2);
    gui.clickOn("Espa\u00e7o");  // cross, secondary
    EXPECT_EQ(state.capture_action, 0);
    EXPECT_EQ(state.capture_slot, 1);
    gui.clickOn("C");  // circle, primary: the capture moves there
    EXPECT_EQ(state.capture_action, 1);
    EXPECT_EQ(state.capture_slot, 0);
    // A fixed point of the layout, so moving widgets near the device chooser could put one under
    // this click and the capture would no longer be cancelled by empty space.
    gui.click(1000, 141);  // empty space beside the device chooser
    EXPECT_EQ(state.capture_action, -1);
    EXPECT_EQ(keys("circle"), (Binding{67, 259}));

    gui.clickOn("C");
    EXPECT_EQ(state.capture_action, 1);
    gui.clickOn("s", 1);  // "Controle": the gamepad view drops the capture
    EXPECT_EQ(app->settings.device, 1);
    EXPECT_EQ(state.capture_action, -1);
    // Queued while nothing is armed. Coming back to the keyboard view must not hand this stale key
    // to circle, whose capture was dropped on the way out.
    fake_platform::queueKey(65);
    gui.clickOn("s", 0);
    gui.frames(2);
    EXPECT_EQ(keys("circle"), (Binding{67, 259})) << "no key is taken outside an armed capture";
}

// Actions are numbered in the order of the binding table: 0 is cross, 5 is l1, 12 is up.
TEST_F(Page, ConflictsIncludeHiddenCameraKeysAndBothSlots) {
    const auto& s = app->settings;
    EXPECT_FALSE(ui::keyInConflict(s, 0, 0));
    keys("up") = {73, 0};  // I, the hidden camera-up default
    EXPECT_TRUE(ui::keyInConflict(s, 12, 0));
    EXPECT_FALSE(ui::keyInConflict(s, 12, 1)) << "an unbound slot is never in conflict";
    // The same key in both slots of one action: each slot then conflicts with the other, although
    // no second action uses the key.
    keys("cross") = {88, 88};
    EXPECT_TRUE(ui::keyInConflict(s, 0, 0));
    EXPECT_TRUE(ui::keyInConflict(s, 0, 1));
}

TEST_F(Page, RightClickUnbindsAndClearsTheConflict) {
    keys("l1") = {69, 0};  // E, like r1
    show(2);
    EXPECT_TRUE(ui::keyInConflict(app->settings, 5, 0));
    // Both l1 and r1 show "E" now. Number 0 is the l1 button, which comes first on the page; the
    // last argument of the click below is the mouse button, 1 for the right one.
    const ImVec2 l1 = gui.centerOf("E", 0);
    gui.click(l1.x, l1.y, 1);
    EXPECT_EQ(keys("l1"), (Binding{0, 0}));
    EXPECT_FALSE(ui::keyInConflict(app->settings, 5, 0));
}

TEST_F(Page, CameraRowsAreHiddenInKeyboardView) {
    show(2);
    for (const char* camera_key : {"I", "K", "J", "L"}) EXPECT_FALSE(gui.has(camera_key)) << camera_key;
    EXPECT_TRUE(gui.has("W"));
    // The first dash on the page is an unbound secondary slot. It must be as wide as a bound one,
    // so that the columns line up.
    const ImRect primary = gui.rectOf("W"), secondary = gui.rectOf("\u2014", 0);
    EXPECT_EQ(primary.GetWidth(), 126);
    EXPECT_EQ(secondary.GetWidth(), 126);
}

TEST_F(Page, VideoCustomSizeFieldsAndClamps) {
    // One value below its range and one above. Once the custom row is chosen, the width is held to
    // 320..7680 and the height to 240..4320, so 100 becomes 320 and 5000 becomes 4320.
    app->settings.custom_w = 100;
    app->settings.custom_h = 5000;
    show(1);
    EXPECT_FALSE(gui.has("##cw"));
    EXPECT_EQ(app->settings.custom_w, 100) << "left alone while another row is chosen";
    gui.clickOn("##res");
    gui.frames(2);  // the list opens and takes its size
    gui.clickOn("Personalizada");
    EXPECT_EQ(app->settings.resolution, launcher::kCustomResolution);
    EXPECT_TRUE(gui.has("##cw"));
    EXPECT_EQ(app->settings.custom_w, 320);
    EXPECT_EQ(app->settings.custom_h, 4320);
    // The opposite ends, changed behind the fields' back: a single frame is enough to clamp them,
    // without a click or an edit.
    app->settings.custom_w = 9000;
    app->settings.custom_h = 100;
    gui.frames();
    EXPECT_EQ(app->settings.custom_w, 7680);
    EXPECT_EQ(app->settings.custom_h, 240);
}

TEST_F(Page, VideoRateAndScaleSegments) {
    app->settings.tick_rate = 45;
    show(1);
    // Segments in page order: internal scale 1x..4x, then 30 and 60.
    EXPECT_EQ(app->settings.tick_rate, 45) << "shown as 30 but kept until a click";
    // Numbers 4 and 5 are the rates only while the effects card is absent; with the card, 4 to 6
    // are the anti-aliasing segments, as the next test uses them.
    gui.clickOn("s", 4);
    EXPECT_EQ(app->settings.tick_rate, 30);
    gui.clickOn("s", 5);
    EXPECT_EQ(app->settings.tick_rate, 60);
    gui.clickOn("s", 3);
    EXPECT_EQ(app->settings.internal_scale, 4);
    gui.clickOn("s", 1);
    EXPECT_EQ(app->settings.internal_scale, 2);
}

TEST_F(Page, EffectsCardFollowsTheModuleAndSlidersTheirSwitch) {
    show(1);
    EXPECT_FALSE(gui.has("##sharpen"));
    EXPECT_EQ(gui.has("t"), true);  // window toggles only
    // An empty file is enough, because the card depends on the module being there, and it shows up
    // without a restart.
    writeFile(tmp / "recomp/gpu/build/libtramo-native-gs.so", "");
    gui.frames(2);
    // Toggles in page order: full screen, widescreen, sharpen, occlusion, soft shadows.
    gui.clickOn("t", 2);
    EXPECT_TRUE(app->settings.sharpen_on);
    EXPECT_TRUE(gui.has("##sharpen")) << "the slider appears in the frame of the switch";
    gui.clickOn("t", 2);
    EXPECT_FALSE(gui.has("##sharpen"));
    // Switching the effect off hides the slider but keeps its strength for the next time.
    EXPECT_EQ(app->settings.sharpen, 0.5f);
    gui.clickOn("s", 6);  // SMAA: after the four scale segments and "Desligado", "FXAA"
    EXPECT_EQ(app->settings.aa, 2);
}

TEST_F(Page, ModSwitchSpringsBackWhenTheHookFails) {
    // The hook's exit code, 2, is the number that both the status line and the mod's card must
    // repeat. The folder "bad" is listed before "good", so it is mod 0.
    writeFile(tmp / "mods/bad/mod.ini", "[mod]\nname=Quebrado\n[hooks]\non_enable=exit 2\n");
    writeFile(tmp / "mods/good/mod.ini", "[mod]\nname=Texturas\nauthor=Ana\n");
    app->scanMods();
    show(3);
    gui.clickOn("t", 0);
    EXPECT_FALSE(app->mods[0].enabled);
    EXPECT_EQ(app->status.newest(), "O mod \"Quebrado\" falhou ao ativar (c\u00f3digo 2)");
    EXPECT_EQ(app->mods[0].failure, "Falhou ao ativar (c\u00f3digo 2)");
    const float below = gui.rectOf("t", 1).Min.y;
    gui.frames(2);
    EXPECT_GT(gui.rectOf("t", 1).Min.y, below) << "the card of the failed mod grew a line telling it";
    gui.clickOn("t", 1);
    EXPECT_TRUE(app->mods[1].enabled);
    // The line holds "good" alone up to its end, so the mod whose hook failed was not saved as
    // enabled.
    EXPECT_NE(testing_support::readFile(tmp / "launcher.ini").find("enabled=good\n"), std::string::npos);
}

TEST_F(Page, NoModsNoCards) {
    show(3);
    EXPECT_FALSE(gui.has("t"));
}

TEST_F(Page, SupportReportSavedIntoTheProjectFolder) {
    show(4);
    EXPECT_TRUE(state.report_message.empty());
    gui.clickOn("Salvar relat\u00f3rio");
    const fs::path report = tmp / "relatorio-de-suporte.txt";
    ASSERT_TRUE(state.report_saved) << state.report_message;
    const std::string shown = launcher::homeRelative(report.string(), launcher::homePaths());
    EXPECT_EQ(state.report_message, "Relat\u00f3rio salvo em " + shown);
    const std::string text = testing_support::readFile(report);
    EXPECT_NE(text.find("Placa de v\u00eddeo: Placa de teste\nOpenGL: 4.6 teste\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Pasta do projeto: " + launcher::homeRelative(tmp.path().string(), launcher::homePaths())),
              std::string::npos);

    fs::remove(report);
    // A folder in the report's place makes the write fail even for root, whom file permissions
    // would not stop.
    fs::create_directory(report);  // something that cannot be replaced by a file
    gui.clickOn("Salvar relat\u00f3rio");
    // The flag was true after the first report, so this also shows that a failure takes the
    // earlier success back.
    EXPECT_FALSE(state.report_saved);
    EXPECT_EQ(state.report_message, "N\u00e3o foi poss\u00edvel gravar " + shown);
}

TEST_F(Page, AdvancedLanguageAndSwitches) {
    // Starting from a code that is not "en" means the later value can only come from the click in
    // the list.
    app->settings.language = "xx";
    show(4);
    gui.clickOn("##lang");
    gui.frames(2);
    gui.clickOn("English");
    EXPECT_EQ(app->settings.language, "en");
    gui.clickOn("t", 0);
    EXPECT_TRUE(app->settings.show_fps);
    gui.clickOn("t", 1);
    EXPECT_TRUE(app->settings.debug);
}

}  // namespace
