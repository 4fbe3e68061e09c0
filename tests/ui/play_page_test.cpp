/*
 * Plays through the Play page with real files in a temporary project: choosing an image,
 * extracting, verifying, repairing, starting the game and reading its log. The slow work runs off
 * the interface's thread, so a test draws frames until a flag such as app->extracting falls or the
 * image watch in state.disc reports, always up to a deadline. app->settings.iso names the image,
 * and the tree counts as ready for it when the stamp in recomp/disc/.extracted matches. Clicks
 * come after the frames that settle the cards, because lines that appear or go move the buttons
 * below them. The last test does the same against a folder that never answers.
 */
#include "launcher/app.h"
#include "support/hung_folder.h"
#include "support/iso_image.h"
#include "support/project.h"
#include "support/temp_dir.h"
#include "ui/headless_gui.h"
#include "ui/launcher_window.h"
#include "ui/image_browser.h"
#include "ui/pages.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

using PlayPage = testing_support::LauncherWindow;

TEST_F(PlayPage, TypingAPathSetsTheSetting) {
    app->settings.iso = "/start.iso";
    gui.frames(3);
    EXPECT_STREQ(state.iso_buf, "/start.iso") << "the field starts from the setting";
    gui.clickOn("##iso");
    // "/start.iso" has 10 characters, so 12 presses empty the field and the last two find nothing
    // to delete.
    for (int i = 0; i < 12; ++i) gui.pressKey(ImGuiKey_Backspace);
    gui.type("/jogos/cópia.iso");
    EXPECT_EQ(app->settings.iso, "/jogos/c\u00f3pia.iso");
}

TEST_F(PlayPage, DroppedFilesShowThePlayPage) {
    state.page = 1;
    // Enough frames for the page's fade to finish, so that the 0 checked below can only come from
    // the drop, which changes the page and restarts it.
    gui.frames(60);
    ui::onFileDropped(*app, state, "/a/b.iso");
    EXPECT_EQ(state.page, 0);
    EXPECT_EQ(state.fade, 0);
    EXPECT_EQ(app->settings.iso, "/a/b.iso");
    EXPECT_STREQ(state.iso_buf, "/a/b.iso");
    gui.frames(60);
    ui::onFileDropped(*app, state, "/c.iso");
    EXPECT_EQ(state.fade, 1) << "a drop on the Play page does not restart the fade";

    // 1 + 1500 + 4 = 1505 characters, longer than the text field can hold. The setting keeps the
    // whole path and only the field's copy is cut, to 1023 characters and the closing zero.
    const std::string long_path = "/" + std::string(1500, 'p') + ".iso";
    ui::onFileDropped(*app, state, long_path);
    EXPECT_EQ(app->settings.iso, long_path);
    EXPECT_EQ(std::strlen(state.iso_buf), 1023u);
}

TEST_F(PlayPage, TheImageIsReadAgainOnlyWhenItChanges) {
    // The size is in sectors of 2048 bytes: 1536 of them make 3 MiB. The root folder lies in
    // sector 18 and the boot file's 5 bytes in sector 20.
    testing_support::IsoWriter iso(1536);  // 3 MiB: every check reads 2 MiB of it
    iso.descriptor(18, 2048);
    iso.record(18, "SLUS_909.09;1", 20, 5, false);
    iso.put(20, "boot!");
    iso.save(tmp / "game.iso");
    app->settings.iso = (tmp / "game.iso").string();
    writeFile(tmp / "recomp/disc/.layout", "PS2XDISC 1 0\n");
    // The stamp is taken from the saved image, so it must be written after iso.save. With the tree
    // already marked as extracted, the window starts no extraction, whose reading would spoil the
    // byte count below.
    writeFile(tmp / "recomp/disc/.extracted", launcher::isoStamp(app->settings.iso) + "\n");
    framesUntilChecked();
    EXPECT_TRUE(state.disc.image.valid);
    EXPECT_TRUE(gui.has("Extrair de novo"));

    const long long before = testing_support::bytesReadSoFar();
    // A negative count means that the number could not be had, and the comparison below would then
    // prove nothing.
    ASSERT_GE(before, 0);
    gui.frames(120);
    // The limit of 1 MiB is half of what one check reads, so a single repeated check trips it,
    // while small reads such as fonts or markers fit under it.
    EXPECT_LT(testing_support::bytesReadSoFar() - before, 1 << 20) << "two seconds of frames read the image again";

    fs::remove(tmp / "game.iso");
    // The path in the settings has not changed: the watch has to notice by itself that the file is
    // gone.
    framesUntil([this] { return state.disc.image.message == "Arquivo n\u00e3o encontrado"; });
    gui.frames();
    EXPECT_FALSE(gui.has("Extrair de novo"));
    EXPECT_FALSE(app->extracting);
}

TEST_F(PlayPage, ExtractAgainOnlyForAReadyTreeWhoseImageExists) {
    // Not an ISO at all, so the window does not extract it by itself. The button asks only for a
    // ready tree and an existing image, not for a valid one.
    writeFile(tmp / "game.iso", "image");
    app->settings.iso = (tmp / "game.iso").string();
    framesUntilChecked();
    EXPECT_FALSE(gui.has("Extrair de novo"));
    writeFile(tmp / "recomp/disc/.layout", "PS2XDISC 1 0\n");
    writeFile(tmp / "recomp/disc/.extracted", launcher::isoStamp(app->settings.iso) + "\n");
    framesUntil([this] { return gui.has("Extrair de novo"); });
    fs::remove(tmp / "game.iso");
    framesUntil([this] { return !state.disc.image.exists; });
    gui.frames();
    // A tree stays playable without its image; only extracting again needs the file.
    EXPECT_TRUE(app->discReady());
    EXPECT_FALSE(gui.has("Extrair de novo")) << "the image is gone";

    writeFile(tmp / "game.iso", "image");
    // The image was written anew, so its stamp is written again to keep the tree matched to it.
    writeFile(tmp / "recomp/disc/.extracted", launcher::isoStamp(app->settings.iso) + "\n");
    framesUntil([this] { return gui.has("Extrair de novo"); });
    gui.frames(2);  // the cards settle where the new lines put them
    gui.clickOn("Extrair de novo");
    // Joining makes the worker's error final before it is read. TearDown joins only a thread that
    // is still joinable, so it skips this one.
    if (app->worker.joinable()) app->worker.join();
    EXPECT_EQ(app->extractError(), "A ISO n\u00e3o \u00e9 uma imagem ISO 9660");
}

// Frames go on, as in the window, until the worker is done.
void framesWhile(testing_support::HeadlessGui& gui, const std::atomic<bool>& busy) {
    // The flag must already be up when this is called, or the loop ends at once. The deadline
    // turns a stuck worker into a failed test instead of an endless one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (busy && std::chrono::steady_clock::now() < deadline) gui.frames();
    // A fatal check leaves only this helper; the calling test goes on with its next line.
    ASSERT_FALSE(busy);
    // One more frame lets the window act on the result, so that the buttons asked for next are
    // drawn.
    gui.frames();
}

TEST_F(PlayPage, VerifyAndRepairFromTheDiscCard) {
    writeFile(tmp / "tree/DATA/LEVEL.DAT", testing_support::randomBytes(50000, 7));
    writeFile(tmp / "tree/README.TXT", "ok\n");
    writeFile(tmp / "tree/SLUS_909.09", "boot");  // the supported disc, so the window extracts it by itself
    testing_support::makeIsoFromTree(tmp / "tree", tmp / "game.iso");
    app->settings.iso = (tmp / "game.iso").string();
    framesUntilChecked();
    framesWhile(gui, app->extracting);
    // The worker's flag falls before the window has looked at the tree again. The disc card goes
    // by state.disc, so the test waits for that too.
    framesUntil([this] { return state.disc.ready; });
    ASSERT_TRUE(app->discReady());
    EXPECT_TRUE(gui.has("Verificar arquivos"));
    EXPECT_TRUE(gui.has("Extrair de novo"));

    gui.clickOn("Verificar arquivos");
    framesWhile(gui, app->verifying);
    EXPECT_TRUE(app->lastVerification().good());
    EXPECT_FALSE(gui.has("Reparar"));

    const fs::path disc = tmp / "recomp/disc";
    // The new text is as long as the old one, 3 bytes, so comparing sizes alone would not find the
    // change.
    writeFile(disc / "README.TXT", "no\n");
    // One file altered and one gone, so that each must turn up in its own list and in no other.
    fs::remove(disc / "DATA/LEVEL.DAT");
    gui.clickOn("Verificar arquivos");
    framesWhile(gui, app->verifying);
    EXPECT_EQ(app->lastVerification().missing, std::vector<std::string>{"DATA/LEVEL.DAT"});
    EXPECT_EQ(app->lastVerification().changed, std::vector<std::string>{"README.TXT"});
    gui.clickOn("Reparar");
    // Repairing raises the same flag as verifying, and leaves a fresh verification behind.
    framesWhile(gui, app->verifying);
    EXPECT_TRUE(app->lastVerification().good()) << app->lastVerification().repair_error;
    EXPECT_EQ(testing_support::readFile(disc / "README.TXT"), "ok\n");
    EXPECT_FALSE(gui.has("Reparar"));

    // Without the image a tree is still verified, but nothing can mend it.
    fs::rename(tmp / "game.iso", tmp / "elsewhere.iso");
    fs::remove(disc / "README.TXT");
    framesUntil([this] { return !state.disc.image.exists; });
    gui.frames(3);  // the image card loses its size line; the cards below settle
    EXPECT_FALSE(gui.has("Extrair de novo"));
    gui.clickOn("Verificar arquivos");
    framesWhile(gui, app->verifying);
    EXPECT_EQ(app->lastVerification().missing, std::vector<std::string>{"README.TXT"})
        << launcher::verificationSummary(app->lastVerification());
    EXPECT_FALSE(gui.has("Reparar"));
}

TEST_F(PlayPage, NothingThatRewritesTheDiscIsOfferedWhileTheGameRuns) {
    // This game runs for as long as the file keep-running exists; removing it further down is what
    // ends it.
    testing_support::writeRunnerUntilReleased(tmp.path());
    writeFile(tmp / "game.iso", "image");
    app->settings.iso = (tmp / "game.iso").string();
    testing_support::writeReadyDisc(tmp.path(), launcher::isoStamp(app->settings.iso) + "\n");
    framesUntilChecked();
    ASSERT_TRUE(gui.has("Extrair de novo"));
    gui.clickOn("JOGAR");
    ASSERT_NE(app->pid, 0);
    gui.frames(2);
    EXPECT_FALSE(gui.has("Extrair de novo")) << "the game reads the tree";
    EXPECT_TRUE(gui.has("Verificar arquivos")) << "reading it harms no one";

    // A new image chosen meanwhile waits for the game's end.
    writeFile(tmp / "tree/SLUS_909.09", "boot");
    testing_support::makeIsoFromTree(tmp / "tree", tmp / "other.iso");
    onFileDropped(*app, state, (tmp / "other.iso").string());
    framesUntilChecked();
    // The check of the new image has come in, yet extraction holds back, since it would rewrite
    // the tree the running game reads.
    EXPECT_FALSE(app->extracting);
    fs::remove(tmp / "keep-running");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (app->pid != 0 && std::chrono::steady_clock::now() < deadline) gui.frames();
    // Nothing but frames ran in between: drawing them is also how the window notices the game's
    // end and starts the delayed extraction.
    ASSERT_EQ(app->pid, 0);
    framesWhile(gui, app->extracting);
    EXPECT_EQ(app->extractError(), "") << "extracted once the game had ended";
    EXPECT_TRUE(app->discReady());
}

TEST_F(PlayPage, SafeStartIsOfferedAfterAFailedRun) {
    // The script prints its environment, which ends up in runner.log, and takes its exit code from
    // a file. One runner can therefore fail first and succeed later.
    testing_support::writeRunner(tmp.path(), "#!/bin/sh\nenv\nexit \"$(cat exit-code)\"\n");
    writeFile(tmp / "exit-code", "3");
    testing_support::writeReadyDisc(tmp.path());
    writeFile(tmp / "mods/tex/mod.ini", "[mod]\nname=Texturas\n[env]\nMOD_ONLY=1\n");
    app->scanMods();
    app->mods[0].enabled = true;
    const auto untilEnded = [&] {
        // The 3000 rounds of 2 ms bound the wait to some seconds at least, and the frame after the
        // loop draws what the ending changed.
        for (int i = 0; i < 3000 && app->pid != 0; ++i) {
            gui.frames();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        gui.frames();
        ASSERT_EQ(app->pid, 0);
    };
    gui.frames(2);
    EXPECT_FALSE(gui.has("Jogar sem mods"));
    gui.clickOn("JOGAR");
    untilEnded();
    EXPECT_EQ(app->status.newest(), "O jogo terminou com erro (veja o log)");
    // The mod's variable reached the game, which gives the absence checked after the safe start
    // its meaning.
    EXPECT_NE(testing_support::readFile(tmp / "ps2recomp/logs/runner.log").find("MOD_ONLY=1"), std::string::npos);
    ASSERT_TRUE(gui.has("Jogar sem mods"));

    writeFile(tmp / "exit-code", "0");
    gui.clickOn("Jogar sem mods");
    EXPECT_EQ(app->status.newest(), "Jogo em execu\u00e7\u00e3o sem mods");
    untilEnded();
    EXPECT_FALSE(gui.has("Jogar sem mods")) << "offered only after a failed run";
    // The second run's log replaced the first, so a missing name means that the game really ran
    // without the mod's environment.
    EXPECT_EQ(testing_support::readFile(tmp / "ps2recomp/logs/runner.log").find("MOD_ONLY"), std::string::npos);
    // Playing without mods skips them for one run and leaves their switches alone.
    EXPECT_TRUE(app->mods[0].enabled);
}

TEST(LogTail, KeepsTheLast12000Bytes) {
    TempDir tmp;
    writeFile(tmp / "exact.log", std::string(12000, 'a'));
    // One byte over the limit: 12001. The leading "b" is dropped and the ellipsis marks the cut,
    // while a log of exactly 12000 bytes comes back unmarked.
    writeFile(tmp / "over.log", "b" + std::string(12000, 'a'));
    EXPECT_EQ(ui::logTail((tmp / "exact.log").string()), std::string(12000, 'a'));
    EXPECT_EQ(ui::logTail((tmp / "over.log").string()), "\u2026" + std::string(12000, 'a'));
    EXPECT_EQ(ui::logTail((tmp / "missing.log").string()), "");
    EXPECT_EQ(ui::logTail(tmp.path().string()), "") << "a folder reads as no log";
}

TEST_F(PlayPage, LogIsReadOnceThenOnRequest) {
    writeFile(tmp / "ps2recomp/logs/runner.log", "first run\n");
    framesUntilChecked();  // the disc card's height settles, so "Atualizar" stays where it is clicked
    EXPECT_EQ(state.log_text, "first run\n");
    writeFile(tmp / "ps2recomp/logs/runner.log", "second run\n");
    // No game runs, so the card keeps the text it has although the file changed; only the button
    // reads it again.
    gui.frames(3);
    EXPECT_EQ(state.log_text, "first run\n");
    gui.clickOn("Atualizar");
    EXPECT_EQ(state.log_text, "second run\n");
}

// The chosen image and the browser's folder on a share that never answers:
// every frame is drawn, the card says it is checking, the support report is
// written, and the window closes (the interface's state and the model go)
// without waiting for any of them.
TEST(PlayPageHung, AShareThatNeverAnswersHoldsNoFrame) {
    TempDir project;
    // The share lives outside the project, so that writing the report into the project never
    // touches the folder that hangs.
    TempDir elsewhere;
    testing_support::HungFolder share(elsewhere / "rede");
    if (!share.mounted()) GTEST_SKIP() << "a folder that never answers is mounted by root only";
    fake_platform::reset();
    ui::resetFrameState();
    auto app = testing_support::startApp(project.path());
    // The fixture is not used here because the test has to destroy the state and the model itself,
    // while the share still hangs.
    auto state = std::make_unique<ui::State>();
    testing_support::HeadlessGui gui;
    bool moving = false;
    gui.setBody([&] { moving = ui::draw(*app, *state, 1180, 760); });
    app->settings.iso = (share.path() / "jogo.iso").string();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (share.waiting() == 0 && std::chrono::steady_clock::now() < deadline) gui.frames();
    ASSERT_GT(share.waiting(), 0) << "the check reached the share";
    gui.frames(30);
    EXPECT_FALSE(state->disc.checkedFor(app->settings.iso));
    EXPECT_TRUE(state->disc.waiting());
    EXPECT_TRUE(moving) << "frames go on at full rate while the check is awaited";
    EXPECT_FALSE(app->extracting);

    ui::openImageBrowser(*app, *state);  // in the chosen image's folder, the share
    gui.frames(30);
    EXPECT_TRUE(state->browser.listing().folder.empty()) << "still reading the folder";
    EXPECT_TRUE(ui::imageBrowserWaiting(*state));

    // The support report takes the check as the window has it.
    state->page = ui::kAdvancedPage;
    gui.frames(30);
    gui.clickOn("Salvar relat\u00f3rio");
    ASSERT_TRUE(state->report_saved) << state->report_message;
    // The report says the check is still going on instead of making one of its own, which would
    // block on the share.
    EXPECT_NE(testing_support::readFile(project / "relatorio-de-suporte.txt").find("Verificando\u2026"), std::string::npos);

    // Both must return although their workers are still blocked. The share was declared earlier
    // and goes later, so nothing frees them first. The window's body refers to both objects, so no
    // frame may be drawn from here on.
    state.reset();
    app.reset();
}

}  // namespace
