/*
 * Drives the launcher's window without a screen: a test sets the model or the page state, runs
 * frames, clicks widgets by their label, and checks the state, the model and what was drawn.
 * Checks and extractions go on across frames, so tests wait for them by running more frames, the
 * check of an image first and its extraction after it. Waits for outside work have a deadline, so
 * that a stuck one fails the test instead of hanging it. Tests that launch first put a shell
 * script in the game's place.
 */
#include "launcher/app.h"
#include "launcher/runner_contract.h"
#include "support/hung_folder.h"
#include "support/iso_image.h"
#include "support/project.h"
#include "support/temp_dir.h"
#include "ui/frame.h"
#include "ui/headless_gui.h"
#include "ui/launcher_window.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testing_support::writeFile;

namespace {

// The first four items are 46 pixels apart (146 + 3 * 46 = 284); the fifth has 14 more above it,
// which sets the last two apart. The last one ends at 390 + 44 = 434, and the panel starts at 447.
// A window of 754 pixels is one too low for the panel, so it is left out.
TEST(FrameGeometry, NavigationAndPanel) {
    EXPECT_EQ(ui::navItemTop(0), 146);
    EXPECT_EQ(ui::navItemTop(3), 284);
    EXPECT_EQ(ui::navItemTop(4), 344);
    EXPECT_EQ(ui::navItemTop(5), 390);
    EXPECT_FALSE(ui::configurationPanelTop(754));
    EXPECT_EQ(ui::configurationPanelTop(755), 447);
}

// The percentage is cut, not rounded: 0.4567 gives 45. The second case shows that a running
// extraction wins over a running game.
TEST(FrameText, PlayLabel) {
    EXPECT_EQ(ui::playLabel(true, 0.4567, false, false), "EXTRAINDO 45%");
    EXPECT_EQ(ui::playLabel(true, 1.0, true, false), "EXTRAINDO 100%");
    EXPECT_EQ(ui::playLabel(false, 1.0, true, false), "ENCERRAR");
    EXPECT_EQ(ui::playLabel(false, 1.0, true, true), "ENCERRANDO\u2026");
    EXPECT_EQ(ui::playLabel(false, 0.0, false, false), "JOGAR");
}

class Frame : public testing_support::LauncherWindow {
protected:
    // A small image that checks out as the supported disc.
    fs::path validImage(const std::string& name) {
        // The record's size and sector match the put below. Each name gives a new path, which
        // matters because a path is extracted by itself only once.
        testing_support::IsoWriter iso(30);
        iso.descriptor(18, 2048);
        iso.record(18, "SLUS_909.09;1", 20, 5, false);
        iso.put(20, "boot!");
        iso.save(tmp / name);
        return tmp / name;
    }
    // The extraction of a new path starts in the frame its check comes in.
    void framesUntilExtracted() {
        // Without this wait the loop could see extracting still false, before the extraction
        // began, and return at once.
        framesUntilChecked();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (app->extracting && std::chrono::steady_clock::now() < deadline) {
            gui.frames();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A failed assertion here leaves only this helper; the calling test goes on with its own
        // checks.
        ASSERT_FALSE(app->extracting);
    }
};

TEST_F(Frame, NavigationChangesPageFadeAndCapture) {
    gui.frames(2);
    // A value the click on the current page must leave alone and the click on another page must
    // reset to -1.
    state.capture_action = 3;
    gui.clickOn("n", 0);  // the current page
    EXPECT_EQ(state.page, 0);
    EXPECT_EQ(state.fade, 1);
    EXPECT_EQ(state.capture_action, 3);

    // Press and release are sent by hand, one frame each, so that the checks come right after the
    // frame of the release, while the fade is still 0. The 120 frames further down let it reach 1.
    const ImVec2 video = gui.centerOf("n", 1);
    gui.moveMouse(video.x, video.y);
    ImGui::GetIO().AddMouseButtonEvent(0, true);
    gui.frames();
    ImGui::GetIO().AddMouseButtonEvent(0, false);
    gui.frames();
    EXPECT_EQ(state.page, 1);
    EXPECT_EQ(state.fade, 0) << "set in the frame of the click";
    EXPECT_EQ(state.capture_action, -1);
    gui.frames(120);
    EXPECT_EQ(state.fade, 1);
}

TEST_F(Frame, NavigationItemsSitWhereTheLayoutSays) {
    gui.frames();
    for (int i = 0; i < ui::kPageCount; ++i) {
        const ImRect item = gui.rectOf("n", i);
        EXPECT_EQ(item.Min.x, 14);
        EXPECT_EQ(item.Min.y, ui::navItemTop(i));
        EXPECT_EQ(item.GetWidth(), 224);
        EXPECT_EQ(item.GetHeight(), 44);
    }
    const ImRect play = gui.rectOf("JOGAR");
    EXPECT_EQ(play.Min.x, 14);
    // 66 pixels above the bottom of a window 760 high. With a height of 52 the button ends at 746,
    // leaving the same 14 pixels as at its left.
    EXPECT_EQ(play.Min.y, 760 - 66);
    EXPECT_EQ(play.GetWidth(), 224);
    EXPECT_EQ(play.GetHeight(), 52);
}

TEST_F(Frame, PageActionButtons) {
    // Each page with the label of its action button, or null when it has none. Both labels are
    // looked for on every page, so a button left on the wrong page fails too.
    const std::pair<int, const char*> pages[] = {{0, nullptr}, {1, nullptr}, {2, "Restaurar padr\u00e3o"},
                                                 {3, "Recarregar"}, {4, nullptr}, {5, nullptr}};
    for (auto [page, label] : pages) {
        state.page = page;
        gui.frames();
        EXPECT_EQ(gui.has("Restaurar padr\u00e3o"), label != nullptr && page == 2) << page;
        EXPECT_EQ(gui.has("Recarregar"), page == 3) << page;
    }
    state.page = 2;
    app->settings.device = 1;
    gui.frames();
    EXPECT_FALSE(gui.has("Restaurar padr\u00e3o")) << "only with keyboard and mouse";

    app->settings.device = 0;
    // A pair that differs from the default, so that the click has something to restore.
    app->settings.keys["cross"] = {1, 2};
    gui.frames();
    gui.clickOn("Restaurar padr\u00e3o");
    EXPECT_EQ(app->settings.keys["cross"], (std::array<int, 2>{88, 32}));

    state.page = 3;
    // Written after the model was started, so the list must be read again for the mod to appear.
    writeFile(tmp / "mods/new/mod.ini", "[mod]\nname=Novo\n");
    gui.frames();
    gui.clickOn("Recarregar");
    ASSERT_EQ(app->mods.size(), 1u);
    EXPECT_EQ(app->mods[0].name, "Novo");
}

TEST_F(Frame, AutomaticExtractionOncePerValidPath) {
    // 50000 bytes reach past sector 16, which ends at 34816, so there is data where the descriptor
    // belongs, but not a descriptor.
    writeFile(tmp / "not-a-disc.iso", std::string(50000, 'x'));
    app->settings.iso = (tmp / "not-a-disc.iso").string();
    framesUntilChecked();
    EXPECT_FALSE(app->extracting);
    EXPECT_FALSE(fs::exists(tmp / "recomp/disc")) << "an invalid image is never extracted by itself";

    app->settings.iso = validImage("first.iso").string();
    framesUntilExtracted();
    EXPECT_TRUE(app->discReady());
    EXPECT_NE(testing_support::readFile(tmp / "launcher.ini").find("iso=" + app->settings.iso), std::string::npos)
        << "the settings are saved before the extraction";

    // Without its stamp the disc no longer counts as ready, though its other files are still
    // there. The test first waits until the page notices, then for the check, so that an
    // extraction started again would show.
    fs::remove(tmp / "recomp/disc/.extracted");
    framesUntil([this] { return !state.disc.ready; });
    framesUntilChecked();
    EXPECT_FALSE(app->extracting) << "the same path is not extracted again by itself";
    EXPECT_FALSE(app->discReady());

    // A different path starts an extraction by itself again.
    app->settings.iso = validImage("second.iso").string();
    framesUntilExtracted();
    EXPECT_TRUE(app->discReady());
}

// The image lies on a share that never answers, so the extraction holds
// until the share goes away, and then fails.
TEST_F(Frame, ClickDuringExtractionDoesNothingAndAFailedOneLaunchesNothing) {
    // Held by pointer so that the test can take the share away while the extraction is still
    // inside it.
    auto share = std::make_unique<testing_support::HungFolder>(tmp / "rede");
    if (!share->mounted()) GTEST_SKIP() << "a folder that never answers is mounted by root only";
    app->settings.iso = (share->path() / "lento.iso").string();
    // Started directly, not through the check of the path, which would have to look into the same
    // silent share.
    app->startExtract();
    gui.frames();
    EXPECT_EQ(gui.has("EXTRAINDO 0%"), true);
    // A marker: had the click reported anything, this would no longer be the newest message.
    app->say(launcher::Subject::game, "antes");
    gui.clickOn("EXTRAINDO 0%");
    EXPECT_EQ(app->status.newest(), "antes");
    EXPECT_TRUE(app->extracting);
    // Cuts the connection, so the waiting call fails and the extraction can end.
    share.reset();
    framesUntilExtracted();
    gui.frames(2);
    EXPECT_EQ(app->pid, 0);
    EXPECT_TRUE(gui.has("JOGAR"));
}

TEST_F(Frame, AFailedExtractionForALaunchSaysWhyAndNothingClaimsToRun) {
    // A runner that would start is in place, so a pid of 0 below comes from the failed extraction
    // and not from a missing game.
    testing_support::writeRunnerUntilReleased(tmp.path());
    // A plain file with the folder's name keeps the folder from being created.
    writeFile(tmp / "recomp", "a file where the folder should be");
    app->settings.iso = validImage("game.iso").string();
    // The automatic attempt fails first, with no launch asked for. The click further down makes a
    // second attempt, this time for a launch, and only that one must put the reason in the status.
    framesUntilExtracted();
    const std::string why = "N\u00e3o foi poss\u00edvel criar a pasta " + (tmp / "recomp").string() +
                            ": parte do caminho n\u00e3o \u00e9 uma pasta";
    EXPECT_EQ(app->extractError(), why);

    gui.frames();
    gui.clickOn("JOGAR");
    framesUntilExtracted();
    gui.frames(2);
    EXPECT_EQ(app->pid, 0);
    EXPECT_EQ(app->status.newest(), "A extra\u00e7\u00e3o falhou: " + why);
    EXPECT_TRUE(gui.has("JOGAR"));
}

TEST_F(Frame, LaunchWaitsForTheExtractionItStarted) {
    testing_support::writeRunnerUntilReleased(tmp.path());
    app->settings.iso = validImage("game.iso").string();
    framesUntilExtracted();  // the automatic extraction of this path
    // The disc is no longer ready and this path has had its automatic extraction, so the click
    // itself must start a new one.
    fs::remove(tmp / "recomp/disc/.extracted");
    gui.frames();

    gui.clickOn("JOGAR");
    // Still 0 right after the click: the game has to wait for the disc.
    EXPECT_EQ(app->pid, 0);
    framesUntilExtracted();
    gui.frames(2);
    EXPECT_NE(app->pid, 0) << "the game starts by itself once the extraction ended well";
    EXPECT_EQ(app->status.newest(), "Jogo em execu\u00e7\u00e3o");
    EXPECT_TRUE(gui.has("ENCERRAR"));
    gui.clickOn("ENCERRAR");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // keep-running is still there, so the script does not end by itself; only the click on the
    // button can bring pid back to 0.
    while (app->pid != 0 && std::chrono::steady_clock::now() < deadline) {
        gui.frames();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(app->status.newest(), "O jogo foi encerrado");
}

TEST_F(Frame, DrawTellsWhileSomethingIsStillMoving) {
    bool moving = true;
    // Replaces the window's body with one that keeps what draw returns, true while another frame
    // would look different. The size is the one the layout tests count with.
    gui.setBody([&] { moving = ui::draw(*app, state, 1180, 760); });
    // Frames until everything rests; false when two seconds of frames were not enough.
    auto settles = [&] {
        for (int i = 0; i < 120; ++i) {
            gui.frames();
            if (!moving) return true;
        }
        return false;
    };
    gui.frames();
    ASSERT_TRUE(settles());
    // One still frame could fall between two movements; three more show that the rest lasts.
    gui.frames(3);
    EXPECT_FALSE(moving) << "nothing moves at rest";

    gui.clickOn("n", 4);  // the Advanced page: the pill slides, the page fades in
    EXPECT_TRUE(moving);
    EXPECT_TRUE(settles());

    const ImVec2 play = gui.centerOf("JOGAR");
    gui.moveMouse(play.x, play.y);  // the play button's hover colour eases in
    gui.frames();
    EXPECT_TRUE(moving);
    EXPECT_TRUE(settles());
    // A point far from the button, so that its hover colour has to fade back.
    gui.moveMouse(1100, 50);
    gui.frames();
    EXPECT_TRUE(moving) << "and out again";
    EXPECT_TRUE(settles());
}

// The positions of everything the last frame drew.
std::vector<float> drawnPositions() {
    // Copied out, because ImGui's draw data is valid only until the next frame begins. Colours are
    // left out, so two equal lists mean that no shape moved, appeared or went away.
    std::vector<float> positions;
    for (const ImDrawList* list : ImGui::GetDrawData()->CmdLists)
        for (const ImDrawVert& v : list->VtxBuffer) positions.insert(positions.end(), {v.pos.x, v.pos.y});
    return positions;
}

TEST_F(Frame, TheStatusLightPulsesOnlyForSomeoneLooking) {
    // argv takes pointers to non-const characters, which string literals do not give.
    char sleep_arg[] = "sleep", seconds[] = "30";
    char* argv[] = {sleep_arg, seconds, nullptr};
    pid_t game = 0;
    ASSERT_EQ(posix_spawnp(&game, "sleep", nullptr, nullptr, argv, environ), 0);
    app->pid = app->game_child = game;  // a running child stands in for the game
    // Lets every opening animation finish, so that afterwards only the light can change a
    // position.
    gui.frames(120);
    ASSERT_TRUE(app->running());
    for (bool focused : {true, false}) {
        SCOPED_TRACE(focused ? "focused" : "unfocused");
        fake_platform::focused = focused;
        fake_platform::time = 1.0;
        gui.frames(2);
        const std::vector<float> before = drawnPositions();
        // The clock is moved by hand, 0.2 seconds between the two pictures. With the window
        // focused the positions must differ; unfocused they must be the same, as nobody would see
        // the pulse.
        fake_platform::time = 1.2;
        gui.frames();
        EXPECT_EQ(drawnPositions() != before, focused);
    }
}

TEST_F(Frame, ConfigurationValues) {
    auto& s = app->settings;
    s.resolution = launcher::kCustomResolution;
    s.custom_w = 1920;
    s.custom_h = 1080;
    s.fullscreen = true;
    s.tick_rate = 30;
    s.internal_scale = 2;
    s.widescreen = false;
    // Read before the module's file exists. The rows are worked out anew at each call, so the same
    // settings give another text once the file is written.
    EXPECT_EQ(ui::configurationRows(*app)[2].text(), "Nativo (m\u00f3dulo n\u00e3o encontrado)");
    writeFile(tmp / launcher::contract::kNativeRenderer, "module");
    auto rows = ui::configurationRows(*app);
    EXPECT_EQ(rows[0].text(), "1920 \u00d7 1080 \u00b7 cheia");
    EXPECT_EQ(rows[1].text(), "30 fps");
    EXPECT_EQ(rows[2].text(), "Nativo \u00b7 2\u00d7");
    EXPECT_EQ(rows[3].text(), "4:3");
    EXPECT_EQ(rows[4].text(), "0 ativos");
    // One enabled mod and one left as constructed, which is off: the row counts the enabled ones
    // and uses the singular for 1, but the plural for 0.
    launcher::Mod mod;
    mod.enabled = true;
    app->mods.push_back(mod);
    app->mods.push_back(launcher::Mod{});
    EXPECT_EQ(ui::configurationRows(*app)[4].text(), "1 ativo");
}

// Options changed while the game runs apply from its next run, and the panel says so.
TEST_F(Frame, ChangesDuringARunAreMarkedForTheNextRun) {
    testing_support::writeRunnerUntilReleased(tmp.path());
    // With the disc ready, launch can start the game at once instead of extracting first.
    testing_support::writeReadyDisc(tmp.path());
    writeFile(tmp / launcher::contract::kNativeRenderer, "module");
    writeFile(tmp / "mods/tex/mod.ini", "[mod]\nname=Texturas\n");
    app->scanMods();
    // Switched on before the launch, so that it belongs to the run and its row shows no
    // difference.
    app->mods[0].enabled = true;
    ASSERT_TRUE(app->launch());
    for (const auto& row : ui::configurationRows(*app)) EXPECT_FALSE(row.next_run) << row.value;
    app->settings.tick_rate = 30;
    // Only the row of the changed option is marked; the resolution, untouched, is not.
    auto rows = ui::configurationRows(*app);
    EXPECT_TRUE(rows[1].next_run);
    EXPECT_FALSE(rows[0].next_run);
    EXPECT_EQ(rows[4].text(), "1 ativo");
    gui.frames(2);  // drawn with its note
    fs::remove(tmp / "keep-running");  // the game ends by itself, leaving nothing behind
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (app->running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(ui::configurationRows(*app)[1].next_run) << "the next run is any run now";

    // "Jogar sem mods": none runs, whatever is on.
    ASSERT_TRUE(app->launchSafe());
    EXPECT_EQ(ui::configurationRows(*app)[4].text(), "0 ativos (sem mods nesta partida)");
}

TEST_F(Frame, PagesOutsideTheTablesShowAbout) {
    // One number past the last page and one before the first. The page number is left as it is,
    // not corrected, and drawing must cope with it in every frame.
    for (int page : {42, -1}) {
        state.page = page;
        gui.frames(2);
        EXPECT_EQ(state.page, page);
        EXPECT_FALSE(gui.has("##iso")) << "the About body, not the Play page";
    }
}

}  // namespace
