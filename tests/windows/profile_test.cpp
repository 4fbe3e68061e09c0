// A Windows player whose profile, project and image folders have letters no
// 8-bit code page holds (every TempDir lies under "João Ñandú\Jogos\Velmora
// Quenth — 日本"): the launcher log and the report, extraction, verify and
// repair of an image under "Downloads\Dísco", the browser's places and
// folders, the mods, and the settings and key-map files.
#include "launcher/app.h"
#include "launcher/image_browser.h"
#include "launcher/launcher_log.h"
#include "launcher/places.h"
#include "launcher/report.h"
#include "launcher/runner_contract.h"
#include "launcher/utf8_path.h"
#include "support/iso_image.h"
#include "support/project.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <windows.h>

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Bounds each waitFor, so a worker that never ends fails its test instead of hanging the run.
constexpr auto kDeadline = std::chrono::minutes(3);

// Gives each test a player's profile with a disc image in it, and an app started on an empty
// project beside it. The real USERPROFILE is saved first and put back in TearDown, because it is
// shared by the whole process.
class Profile : public ::testing::Test {
protected:
    void SetUp() override {
        // Checks the premise: if the temporary path had lost its accented letters, the tests below
        // would pass without proving anything.
        ASSERT_NE(launcher::toUtf8(tmp.path()).find("\u00d1and\u00fa"), std::string::npos);
        wchar_t value[1024] = {};
        const DWORD length = GetEnvironmentVariableW(L"USERPROFILE", value, 1024);
        had_profile = length > 0 && length < 1024;
        if (had_profile) saved_profile = value;
        profile = tmp / "Jo\u00e3o \u00d1and\u00fa";
        fs::create_directories(profile / "Downloads" / launcher::fromUtf8("D\u00edsco"));
        // Set before startApp, so whatever the app looks up as it starts already finds this
        // profile.
        SetEnvironmentVariableW(L"USERPROFILE", profile.wstring().c_str());
        image = profile / "Downloads" / launcher::fromUtf8("D\u00edsco") / launcher::fromUtf8("Velmora \u65e5\u672c.iso");
        // The image's boot file is what the extraction test expects to read back as "boot!".
        testing_support::writeBootImage(image, "SLUS_909.09");
        project = tmp / "Velmora Quenth \u2014 \u65e5\u672c";
        app = testing_support::startApp(project);
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"USERPROFILE", had_profile ? saved_profile.c_str() : nullptr);
    }
    // Polls a flag that a worker clears; it is taken by reference so that each pass reads the live
    // value. The fatal assertion leaves just this helper, so the calling test still runs on to its
    // own checks.
    void waitFor(const std::atomic<bool>& busy) const {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (busy && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(busy);
    }

    // Members are destroyed in reverse order, so the app is gone before the temporary folder it
    // works in.
    TempDir tmp;
    fs::path profile, image, project;
    std::unique_ptr<launcher::App> app;
    bool had_profile = false;
    std::wstring saved_profile;
};

TEST_F(Profile, TheLauncherLogIsWrittenAndReported) {
    // The app keeps its paths as UTF-8 strings while the test holds fs::path, hence the conversion
    // on each comparison.
    ASSERT_EQ(app->root, launcher::toUtf8(project));
    ASSERT_TRUE(launcher::appendLauncherLog(app->root, "estado: pronto para jogar"));
    launcher::logGameEnding(app->root, "c\u00f3digo 3");
    // Reads the file through the test's own path, which shows that the log landed in the real
    // folder and not in one with a garbled name.
    EXPECT_NE(readFile(project / launcher::kLauncherLogFile).find("jogo terminou: c\u00f3digo 3"), std::string::npos);
    EXPECT_EQ(launcher::lastGameEnding(app->root).how, "c\u00f3digo 3");
    const std::string report = launcher::reportText(launcher::gatherReport(*app, {}));
    // An ending was logged just above, so the report must not say there is none.
    EXPECT_EQ(report.find("nenhuma no log do launcher"), std::string::npos) << report;
    EXPECT_NE(report.find("estado: pronto para jogar"), std::string::npos) << report;
}

// Runs one image through its whole life: inspected, chosen, extracted, damaged, verified and
// repaired. Each step needs the result of the one before, so the order is fixed.
TEST_F(Profile, ExtractVerifyAndRepairAnImageUnderAnAccentedFolder) {
    EXPECT_TRUE(app->inspectIso(launcher::toUtf8(image)).valid);
    ASSERT_TRUE(app->chooseImage(launcher::toUtf8(image))) << app->status.newest();
    ASSERT_TRUE(app->startExtract()) << app->status.newest();  // as the window does once the image's check is in
    waitFor(app->extracting);
    // Read after the wait, when the worker has finished and its result can no longer change.
    ASSERT_EQ(app->extractError(), "");
    EXPECT_TRUE(app->discReady());
    const fs::path boot = project / launcher::contract::kDiscDir / "SLUS_909.09";
    EXPECT_EQ(readFile(boot), "boot!");

    // "dano!" has five bytes, like "boot!", so the file's size stays the same and the change can
    // be found by its content alone.
    writeFile(boot, "dano!");
    app->startVerify();
    waitFor(app->verifying);
    // The changed file is named relative to the disc folder, and it must be the sole entry.
    EXPECT_EQ(app->lastVerification().changed, std::vector<std::string>{"SLUS_909.09"});
    app->startRepair();
    // A repair raises the same flag as a verification, so the same wait serves for both, and
    // lastVerification then holds the repair's outcome.
    waitFor(app->verifying);
    const launcher::Verification repaired = app->lastVerification();
    // Checking and repairing report their errors in separate fields; both must be empty before the
    // restored bytes count as a success.
    EXPECT_EQ(repaired.error, "");
    EXPECT_EQ(repaired.repair_error, "");
    EXPECT_EQ(readFile(boot), "boot!");
}

TEST_F(Profile, TheBrowserWalksThePlayersFolders) {
    EXPECT_EQ(launcher::homeFolder(), launcher::toUtf8(profile));
    const launcher::FolderListing downloads = launcher::listFolder(launcher::toUtf8(profile / "Downloads"));
    EXPECT_EQ(downloads.error, "");
    EXPECT_EQ(downloads.folder, launcher::toUtf8(profile / "Downloads"));
    // SetUp made one folder in Downloads, so any other count means the listing lost or invented an
    // entry.
    ASSERT_EQ(downloads.entries.size(), 1u);
    EXPECT_EQ(downloads.entries[0].name, "D\u00edsco");
    const launcher::FolderListing disc = launcher::listFolder(launcher::toUtf8(image.parent_path()));
    ASSERT_EQ(disc.entries.size(), 1u);
    EXPECT_EQ(disc.entries[0].name, "Velmora \u65e5\u672c.iso");

    // Passing the image as the last argument is what gives the list its closing entry: the folder
    // that holds the image, not the image itself.
    const std::vector<launcher::BrowserPlace> places = launcher::browserPlaces(
        launcher::homeFolder(), launcher::knownFolders(), app->root, launcher::toUtf8(image));
    ASSERT_GE(places.size(), 3u);
    EXPECT_EQ(places.front().label, "Pasta pessoal");
    EXPECT_EQ(places.front().path, launcher::toUtf8(profile));
    EXPECT_EQ(places.back().label, "\u00daltima pasta");
    EXPECT_EQ(places.back().path, launcher::toUtf8(image.parent_path()));
    // Converts each path back from UTF-8 and asks the file system, so a place whose letters were
    // damaged on the way fails here.
    for (const launcher::BrowserPlace& place : places)
        EXPECT_TRUE(fs::is_directory(launcher::fromUtf8(place.path))) << place.label << ": " << place.path;

    // The system's own known folders, and the drives as Explorer names them.
    const launcher::KnownFolders known = launcher::knownFolders();
    // These folders depend on the machine, so the test can ask no more than that they were found.
    EXPECT_FALSE(known.desktop.empty());
    EXPECT_FALSE(known.documents.empty());
    const std::vector<launcher::Drive> drives = launcher::driveLetters();
    // Expects the machine to have a drive C, with its root spelled with the backslash.
    const auto c = std::find_if(drives.begin(), drives.end(), [](const launcher::Drive& d) { return d.root == "C:\\"; });
    ASSERT_NE(c, drives.end());
    // The text before the letter varies with the drive, so just the last five characters, " (C:)",
    // are compared.
    EXPECT_EQ(launcher::driveLabel(*c).substr(launcher::driveLabel(*c).size() - 5), " (C:)");
}

TEST_F(Profile, ModsSettingsAndKeyMapLiveInTheProject) {
    // The accented letters are in both the folder's name and the file's content, which reach the
    // app by different ways: one through the file system, the other through the ini reader.
    writeFile(project / "mods" / launcher::fromUtf8("texturas-jo\u00e3o") / "mod.ini",
              "[mod]\nname=Texturas de Jo\u00e3o \u65e5\u672c\n[env]\nPS2X_TEXTURES=texturas\n");
    // The app started before this mod existed, so it has to scan again.
    app->scanMods();
    ASSERT_EQ(app->mods.size(), 1u);
    EXPECT_EQ(app->mods[0].name, "Texturas de Jo\u00e3o \u65e5\u672c");
    EXPECT_EQ(app->mods[0].dir, launcher::toUtf8(project / "mods" / launcher::fromUtf8("texturas-jo\u00e3o")));

    app->settings.iso = launcher::toUtf8(image);
    app->save();
    // The ini file must hold the path as plain UTF-8 bytes.
    EXPECT_NE(readFile(project / "launcher.ini").find(launcher::toUtf8(image)), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(project / launcher::contract::kKeymapFile));
    // A second app on the same project has nothing but the files to learn from, so a matching path
    // proves both the writing and the reading.
    const std::unique_ptr<launcher::App> again = testing_support::startApp(project);
    EXPECT_EQ(again->settings.iso, launcher::toUtf8(image));
}

// A Windows player is never sent to a shell script, and reads paths as Windows writes them.
TEST_F(Profile, AMissingEngineIsToldInWindowsWords) {
    // The premise: the temporary project has no runner, so launch must refuse and say why.
    ASSERT_FALSE(app->runnerExists());
    EXPECT_FALSE(app->launch());
    EXPECT_EQ(app->status.newest(), launcher::contract::kRuntimeMissing);
    // Both messages are checked, although the launch above shows just the first.
    for (const std::string text : {launcher::contract::kRuntimeMissing, launcher::contract::kEngineMissing}) {
        EXPECT_EQ(text.find(".sh"), std::string::npos) << text;
        EXPECT_EQ(text.find('/'), std::string::npos) << text;
        EXPECT_NE(text.find("tools\\PS2Recomp\\out\\rt\\ps2xRuntime\\VelmoraQuenthRecompiled.exe"), std::string::npos) << text;
    }
}

}  // namespace
