#include "launcher/app.h"
#include "support/iso_image.h"
#include "support/project.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

fs::path validImage(const fs::path& file) {
    testing_support::IsoWriter iso(30);
    iso.descriptor(18, 2048);
    iso.record(18, "SLUS_909.09;1", 20, 5, false);
    iso.put(20, "boot!");
    iso.save(file);
    return file;
}

void waitForExtraction(launcher::App& app) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (app.extracting && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(app.extracting);
}

// As the window's frame does: a chosen image is saved at once, and extracted
// once its check (here made on the spot) finds it valid and not yet extracted.
bool chooseAndExtract(launcher::App& app, const std::string& path) {
    if (!app.chooseImage(path) || !app.imageAwaitsExtraction()) return false;
    return app.extractChosenImage(app.inspectIso(path).valid, app.discReady());
}

TEST(PlayFlow, AChosenImageIsSavedAndExtractedOnlyWhenValidAndNew) {
    TempDir tmp;
    auto app = testing_support::startApp(tmp.path());
    const std::string junk = (tmp / "not-a-disc.iso").string();
    writeFile(junk, std::string(50000, 'x'));
    EXPECT_FALSE(chooseAndExtract(*app, junk));
    EXPECT_FALSE(app->extracting);
    EXPECT_NE(readFile(tmp / "launcher.ini").find("iso=" + junk + "\n"), std::string::npos) << "saved even so";
    EXPECT_FALSE(fs::exists(tmp / "recomp/disc"));

    const std::string game = validImage(tmp / "game.iso").string();
    app->pid = 1;  // a game known to run reads the tree: nothing is extracted under it
    EXPECT_FALSE(chooseAndExtract(*app, game));
    EXPECT_FALSE(app->extracting);
    app->pid = 0;
    ASSERT_TRUE(chooseAndExtract(*app, game));
    EXPECT_NE(readFile(tmp / "launcher.ini").find("iso=" + game + "\n"), std::string::npos);
    waitForExtraction(*app);
    EXPECT_EQ(app->extractError(), "");
    EXPECT_TRUE(app->discReady());

    // Once extracted without being asked, the same path is not extracted again by itself.
    fs::remove(tmp / "recomp/disc/.extracted");
    EXPECT_FALSE(chooseAndExtract(*app, game));
    EXPECT_FALSE(app->imageAwaitsExtraction());
    EXPECT_FALSE(app->discReady());
}

// launcher.ini keeps the path on one line: a name with a line break is
// refused with the reason, and the image chosen before stays chosen.
TEST(PlayFlow, ANameWithALineBreakIsRefusedAndLosesNothing) {
    TempDir tmp;
    auto app = testing_support::startApp(tmp.path());
    const std::string game = validImage(tmp / "game.iso").string();
    ASSERT_TRUE(app->chooseImage(game));
    for (const char* name : {"jogo\nparte 2.iso", "jogo\r.iso"}) {
        SCOPED_TRACE(name);
        const std::string odd = validImage(tmp / name).string();
        EXPECT_FALSE(app->chooseImage(odd));
        EXPECT_EQ(app->status.newest(), "O nome do arquivo tem uma quebra de linha: renomeie-o para us\u00e1-lo");
        EXPECT_EQ(app->settings.iso, game);
        EXPECT_NE(readFile(tmp / "launcher.ini").find("iso=" + game + "\n"), std::string::npos);
    }
}

}  // namespace
