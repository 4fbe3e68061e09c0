// The status line, the line beside JOGAR and the log card say what is so now.
#include "launcher/app.h"
#include "launcher/launcher_log.h"
#include "launcher/status.h"
#include "support/iso_image.h"
#include "support/project.h"
#include "support/temp_dir.h"
#include "ui/frame.h"
#include "ui/launcher_window.h"
#include "ui/pages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace fs = std::filesystem;
using launcher::Subject;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

TEST(StatusBoard, TheNewestHeldMessageShows) {
    // The board holds one message for each subject and shows the one set last. Setting mods, game
    // and mods again shows the second mods message, and clearing mods brings the older game
    // message back.
    launcher::StatusBoard board;
    EXPECT_EQ(board.newest(), "");
    board.set(Subject::mods, "O mod falhou");
    board.set(Subject::game, "O jogo foi encerrado");
    EXPECT_EQ(board.newest(), "O jogo foi encerrado");
    board.set(Subject::mods, "O mod falhou de novo");
    EXPECT_EQ(board.newest(), "O mod falhou de novo") << "a newer event about a subject replaces its message";
    board.clear(Subject::mods);
    EXPECT_EQ(board.newest(), "O jogo foi encerrado") << "news about one subject leaves the others";
    board.clear(Subject::game);
    EXPECT_EQ(board.newest(), "");
}

TEST(PlayStateLine, SaysWhatJogarActsOn) {
    using ui::PlayTone;
    struct Case {
        ui::PlayFacts facts;
        const char* text;
        PlayTone tone;
    };
    // Starts from default facts with a built engine, so each case below names only what differs
    // from a project that has no image yet.
    const auto facts = [](auto change) {
        ui::PlayFacts f;
        f.built = true;
        change(f);
        return f;
    };
    // The cases also fix which fact wins: damage over a ready tree, a missing engine over a ready
    // tree, stopping over running, and a failed extraction over a valid image. Progress is cut,
    // not rounded: 0.4267 reads 42 %, where rounding would give 43.
    const Case cases[] = {
        {facts([](auto&) {}), "Escolha a imagem do disco", PlayTone::problem},
        {facts([](auto& f) { f.image_valid = true; }), "Pronto para extrair", PlayTone::calm},
        {facts([](auto& f) { f.extracting = true, f.progress = 0.4267; }), "Extraindo 42 %", PlayTone::calm},
        {facts([](auto& f) { f.ready = true; }), "Pronto para jogar", PlayTone::calm},
        {facts([](auto& f) { f.ready = true, f.damaged = true; }), "Arquivos do disco danificados", PlayTone::problem},
        {facts([](auto& f) { f.ready = true, f.built = false; }), "Motor n\u00e3o compilado", PlayTone::problem},
        {facts([](auto& f) { f.running = true; }), "Jogo em execu\u00e7\u00e3o", PlayTone::running},
        {facts([](auto& f) { f.running = true, f.stopping = true; }), "Encerrando o jogo\u2026", PlayTone::running},
        {facts([](auto& f) { f.image_valid = true, f.extraction_failed = true; }), "A extra\u00e7\u00e3o falhou",
         PlayTone::problem},
        {facts([](auto& f) { f.ready = true, f.verifying = true; }), "Verificando os arquivos", PlayTone::calm},
    };
    for (const Case& c : cases) {
        const ui::PlayStateLine line = ui::playStateLine(c.facts);
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.tone, c.tone) << c.text;
    }
}

// Adds images that extract well or fail halfway, and waits that tell an extraction that has
// started from one that has ended. Its framesUntil hides the base class's: it allows two minutes
// and draws two more frames once the condition holds, so that the window has taken the result in
// before a test reads it. The inherited framesUntilChecked still calls the base's own.
class StatusLine : public testing_support::LauncherWindow {
protected:
    fs::path goodImage(const std::string& name) {
        testing_support::writeBootImage(tmp / name, "SLUS_909.09");
        return tmp / name;
    }
    // Checks out as the game's disc, but names a file that lies past its end.
    fs::path imageThatFailsHalfway(const std::string& name) {
        // 40 sectors of 2048 bytes make 80 KiB. The boot file in sector 20 is whole, so the check
        // passes, but DATA.BIN claims 4 MiB from sector 30 and only 10 sectors remain.
        testing_support::IsoWriter iso(40);
        iso.descriptor(18, 2048);
        iso.record(18, "SLUS_909.09;1", 20, 5, false);
        iso.record(18, "DATA.BIN;1", 30, 4 << 20, false);
        iso.put(20, "boot!");
        iso.save(tmp / name);
        return tmp / name;
    }
    void framesUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            gui.frames();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        gui.frames(2);
        // The condition is asked once more after the extra frames, so it has to stay true and not
        // just pass by.
        ASSERT_TRUE(done());
    }
    std::string status() const { return app->status.newest(); }
    // Chooses an image as the window does; its extraction starts once the
    // image's check, made off this thread, comes back.
    void choose(const fs::path& image) {
        // Taken before the image is chosen, so that a start in the very next frame still counts.
        started_before_ = app->extractions_started;
        ui::chooseDiscImage(*app, state, image.string());
    }
    // Frames until the chosen image's extraction has started (said, not yet noted as ended).
    void untilExtractionStarts() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        // A small image may be extracted between two looks at the extracting flag. The counter
        // only needs comparing with its old value, so even the shortest extraction is seen.
        while (app->extractions_started == started_before_ && std::chrono::steady_clock::now() < deadline) {
            gui.frames();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // No extra frame is drawn after the loop, unlike in framesUntil: another one could already
        // note the end and take away the "Extraindo" message that tests read here.
        ASSERT_GT(app->extractions_started, started_before_);
    }
    void untilExtracted() {
        // The flag is also down before the extraction begins, so waiting for it alone would return
        // too early.
        untilExtractionStarts();
        framesUntil([&] { return !app->extracting.load(); });
    }
    std::uint64_t started_before_ = 0;
};

TEST_F(StatusLine, ChoosingAnImageClearsTheRequestForOne) {
    // With a runner in place, JOGAR gets past the missing engine and asks for the image.
    testing_support::writeRunnerUntilReleased(tmp.path());
    gui.frames(2);
    gui.clickOn("JOGAR");
    EXPECT_EQ(status(), "Escolha a ISO do jogo (ela \u00e9 extra\u00edda uma vez; depois n\u00e3o \u00e9 mais necess\u00e1ria)");
    choose(goodImage("game.iso"));
    untilExtractionStarts();
    EXPECT_EQ(status(), "Extraindo game.iso\u2026");
    framesUntil([&] { return !app->extracting.load(); });
    EXPECT_TRUE(app->discReady());
    EXPECT_EQ(status(), "") << "shown as \"Pronto\"";
}

TEST_F(StatusLine, AFailedExtractionIsSaidAndAGoodOneReplacesIt) {
    // A game that fails at once leaves its ending in the status line, the old message that the
    // extractions below have to displace.
    testing_support::writeRunner(tmp.path(), "#!/bin/sh\nexit 3\n");
    testing_support::writeReadyDisc(tmp.path());
    gui.frames(2);
    gui.clickOn("JOGAR");
    framesUntil([&] { return app->pid == 0; });
    EXPECT_EQ(status(), "O jogo terminou com erro (veja o log)");

    // A failed extraction says so in the status line too, over the game's ending.
    choose(imageThatFailsHalfway("cut.iso"));
    untilExtracted();
    ASSERT_NE(app->extractError(), "");
    // The disc is another subject than the game, and its message wins by being newer.
    EXPECT_EQ(status(), "A extra\u00e7\u00e3o falhou: " + app->extractError());

    // A later good one leaves neither the failure nor the old ending behind.
    choose(goodImage("game.iso"));
    untilExtractionStarts();
    EXPECT_EQ(status(), "Extraindo game.iso\u2026");
    framesUntil([&] { return !app->extracting.load(); });
    EXPECT_EQ(app->extractError(), "");
    // Empty means that the success cleared the game's old ending as well as the extraction's
    // failure; otherwise the ending would show again, as on the status board.
    EXPECT_EQ(status(), "");
}

TEST_F(StatusLine, AModsFailureOutlivesNewsAboutTheDisc) {
    // The message belongs to the mods, so the extraction's messages cover it for a while, and it
    // comes back when they are cleared.
    app->say(Subject::mods, "O mod \"X\" falhou ao ativar (c\u00f3digo 1)");
    choose(goodImage("game.iso"));
    untilExtracted();
    EXPECT_EQ(status(), "O mod \"X\" falhou ao ativar (c\u00f3digo 1)");
}

TEST_F(StatusLine, EveryMessageIsLoggedWhenSet) {
    gui.frames();
    // The same words twice, and one replaced before any frame shows it.
    app->say(Subject::game, "O jogo foi encerrado");
    // The board looks the same after this call, so logging only when the visible text changes
    // would miss it. The log must hold the line twice.
    app->say(Subject::game, "O jogo foi encerrado");
    app->say(Subject::image, "fugaz");
    app->say(Subject::image, "ISO n\u00e3o encontrada: /x.iso");
    gui.frames();
    const std::string log = readFile(tmp / launcher::kLauncherLogFile);
    size_t ended = 0;
    // Each search starts one byte after the last match, which counts every occurrence.
    for (size_t at = log.find("estado: O jogo foi encerrado\n"); at != std::string::npos;
         at = log.find("estado: O jogo foi encerrado\n", at + 1))
        ++ended;
    EXPECT_EQ(ended, 2u) << log;
    EXPECT_NE(log.find("estado: fugaz\n"), std::string::npos) << log;
    EXPECT_NE(log.find("estado: ISO n\u00e3o encontrada: /x.iso\n"), std::string::npos) << log;
}

// A failed extraction of another image leaves the earlier tree, and the way back to it.
TEST_F(StatusLine, AFailedNewImageOffersTheWayBack) {
    const std::string good = goodImage("game.iso").string();
    choose(good);
    untilExtracted();
    ASSERT_TRUE(app->discReady());
    EXPECT_FALSE(gui.has("Voltar para game.iso"));

    choose(imageThatFailsHalfway("cut.iso"));
    untilExtracted();
    ASSERT_NE(app->extractError(), "");
    // The earlier tree is still on the disk, but the setting now names cut.iso, which it was not
    // made from.
    EXPECT_FALSE(app->discReady());
    // The count is kept to show that going back reuses the tree and does not extract it a second
    // time.
    const std::uint64_t extractions = app->extractions_started;
    gui.clickOn("Voltar para game.iso");
    EXPECT_EQ(app->settings.iso, good);
    EXPECT_STREQ(state.iso_buf, good.c_str());
    EXPECT_TRUE(app->discReady()) << "the tree is ready at once";
    gui.frames(3);
    EXPECT_EQ(app->extractions_started, extractions) << "nothing is extracted again";
    EXPECT_FALSE(gui.has("Voltar para game.iso"));
}

TEST(DiscLine, SaysWhatTheTreeIsNow) {
    // The fields are ready, damaged, waiting for the game's end, the image's path and the last
    // message. Waiting wins over an older message ("antes") and names only the file, b.iso from
    // /d/b.iso.
    EXPECT_EQ(ui::discLine({true, false, false, "/d/a.iso", ""}), "Pronto: a ISO n\u00e3o \u00e9 mais necess\u00e1ria");
    EXPECT_EQ(ui::discLine({true, true, false, "/d/a.iso", ""}), "Extra\u00eddo, mas com arquivos danificados");
    EXPECT_EQ(ui::discLine({false, false, true, "/d/b.iso", "antes"}),
              "A extra\u00e7\u00e3o de b.iso come\u00e7a quando o jogo terminar");
    EXPECT_EQ(ui::discLine({false, false, false, "/d/b.iso", "Falha ao ler X"}), "Falha ao ler X");
    // With no image and no message, all that is left to say is the invitation to choose one.
    EXPECT_EQ(ui::discLine({false, false, false, "", ""}), "Escolha a ISO: ela \u00e9 extra\u00edda automaticamente");
}

// The log card's box, found by its name.
ImGuiWindow* logBox() {
    // Dear ImGui builds a child window's name from its parent's name and an id, so the box is
    // found by a part of its name. The result is null until the card has been drawn once.
    for (ImGuiWindow* window : GImGui->Windows)
        if (std::string(window->Name).find("logtext") != std::string::npos) return window;
    return nullptr;
}

TEST_F(StatusLine, TheLogCardFollowsTheGame) {
    // A game that writes a line about every 50 ms while it runs.
    testing_support::writeRunner(tmp.path(), "#!/bin/sh\ni=0\nwhile [ -e keep-running ]; do i=$((i+1)); echo \"linha $i\"; "
                                             "sleep 0.05; done\necho fim\n");
    // Must exist before the game starts, or the script's loop would end on its first test.
    writeFile(tmp / "keep-running", "");
    testing_support::writeReadyDisc(tmp.path());
    writeFile(tmp / "ps2recomp/logs/runner.log", "uma partida antiga\n");
    gui.frames(2);
    EXPECT_EQ(state.log_text, "uma partida antiga\n");
    gui.clickOn("JOGAR");
    ASSERT_NE(app->pid, 0);

    // While it runs, the card reads the grown log about once a second.
    framesUntil([&] {
        // Each time the condition is asked, the fake clock jumps past the one-second interval
        // between reads, so the card reads again without the test waiting for it. The lines
        // themselves come in real time: 40 of them take about two seconds.
        fake_platform::time += 1.1;
        return state.log_text.find("linha 40\n") != std::string::npos;
    });
    // The new run starts its log afresh, so the old game's line must not linger in the card.
    EXPECT_EQ(state.log_text.find("antiga"), std::string::npos);
    EXPECT_NE(state.log_read_at.find("lido \u00e0s "), std::string::npos);
    ASSERT_NE(logBox(), nullptr);
    // Without this, the next check could hold as 0 == 0 in a box that has nothing to scroll.
    EXPECT_GT(logBox()->ScrollMax.y, 0) << "the log is longer than its box";
    EXPECT_EQ(logBox()->Scroll.y, logBox()->ScrollMax.y) << "it follows the newest line";

    // Scrolled up, it stays where the player put it.
    ImGui::SetScrollY(logBox(), 0);
    // The requested scroll position takes effect when the box is next drawn, so this frame comes
    // before the log grows further.
    gui.frames();
    framesUntil([&] {
        fake_platform::time += 1.1;
        return state.log_text.find("linha 80\n") != std::string::npos;
    });
    // Some 40 more lines have arrived since, and following the newest one would have moved the box
    // off the top.
    EXPECT_EQ(logBox()->Scroll.y, 0);

    // Its end is read when the game ends, with no wait.
    fs::remove(tmp / "keep-running");
    // This condition leaves the clock alone, unlike the two above, so the last line has to come
    // from the read that the game's end brings.
    framesUntil([&] { return app->pid == 0; });
    EXPECT_NE(state.log_text.find("fim\n"), std::string::npos);

    // Idle stays idle: nothing is looked at again while no game runs.
    const double looked = state.log_checked_at;
    // Ten times the interval used during a game: if the timer still ran, the next frames would
    // look at the log and move log_checked_at.
    fake_platform::time += 10;
    gui.frames(5);
    EXPECT_EQ(state.log_checked_at, looked);
}

}  // namespace
