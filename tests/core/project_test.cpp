#include "launcher/app.h"
#include "launcher/project.h"
#include "launcher/utf8_path.h"
#include "support/project.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testing_support::makeProject;
using testing_support::ScopedCwd;
using testing_support::TempDir;

namespace {

std::string fixed_app_dir;
std::string fixedAppDir() { return fixed_app_dir; }

class ProjectRoot : public ::testing::Test {
protected:
    void SetUp() override {
        fixed_app_dir.clear();
        launcher::setApplicationDirectoryQuery(fixedAppDir);
    }
    void TearDown() override { launcher::setApplicationDirectoryQuery(nullptr); }
    TempDir tmp;
};

TEST_F(ProjectRoot, WorkingFolderWalkLooksFiveLevelsUp) {
    makeProject(tmp / "project");
    fs::create_directories(tmp / "project/tools/a/b/c/d/e");
    EXPECT_EQ(launcher::findProjectRoot(tmp / "project/tools/a/b/c/d", ""), launcher::toUtf8(tmp / "project"));
    // Six levels below, the working folder walk gives up and nothing else finds it.
    EXPECT_EQ(launcher::findProjectRoot(tmp / "project/tools/a/b/c/d/e", ""), "");
}

TEST_F(ProjectRoot, ExecutableFolderWalkHasNoLevelLimit) {
    makeProject(tmp / "game");
    fs::create_directories(tmp / "game/launcher/build/x/y/z/w/v");
    fs::create_directories(tmp / "elsewhere/a/b/c/d/e/f");
    std::string exe_dir = launcher::toUtf8(tmp / "game/launcher/build/x/y/z/w/v") + "/";
    EXPECT_EQ(launcher::findProjectRoot(tmp / "elsewhere/a/b/c/d/e/f", exe_dir), launcher::toUtf8(tmp / "game"));
}

TEST_F(ProjectRoot, WorkingFolderWinsOverExecutableFolder) {
    makeProject(tmp / "one");
    makeProject(tmp / "two");
    std::string exe_dir = launcher::toUtf8(tmp / "two") + "/";
    EXPECT_EQ(launcher::findProjectRoot(tmp / "one", exe_dir), launcher::toUtf8(tmp / "one"));
}

TEST_F(ProjectRoot, MarkerMayBeAFolder) {
    fs::create_directories(tmp / "p/config/SLUS_909.09.toml");
    EXPECT_TRUE(launcher::holdsProjectMarker(tmp / "p"));
    EXPECT_FALSE(launcher::holdsProjectMarker(tmp / "p/config"));
}

TEST_F(ProjectRoot, AppFindsTheProjectFromAFolderInsideIt) {
    makeProject(tmp / "project");
    fs::create_directories(tmp / "project/recomp/disc");
    ScopedCwd cwd(tmp / "project/recomp/disc");
    launcher::App app;
    EXPECT_EQ(app.root, launcher::toUtf8(tmp / "project"));
    EXPECT_EQ(app.status.newest(), "");
}

TEST_F(ProjectRoot, AppFallsBackToTheWorkingFolder) {
    fs::create_directories(tmp / "nowhere");
    ScopedCwd cwd(tmp / "nowhere");
    launcher::App app;
    EXPECT_EQ(app.root, launcher::toUtf8(tmp / "nowhere"));
    EXPECT_EQ(app.status.newest(), "");
}

TEST_F(ProjectRoot, TranslocatedCopyWarnsAndCarriesOn) {
    fs::path copy = tmp / "private/var/folders/xy/T/AppTranslocation/ABCD/d/game";
    makeProject(copy);
    ScopedCwd cwd(copy);
    launcher::App app;
    EXPECT_EQ(app.root, launcher::toUtf8(copy));
    EXPECT_EQ(app.status.newest(),
              "O macOS abriu o launcher numa c\u00f3pia isolada. No Terminal, rode: xattr -dr com.apple.quarantine "
              "<pasta do jogo> e abra de novo (veja o LEIA-ME).");
}

TEST(Paths, SettingsAndLogLiveUnderTheRoot) {
    TempDir tmp;
    ScopedCwd cwd(tmp.path());
    launcher::App app;
    for (const char* root : {"/g", "/g/"}) {
        app.root = root;
        // In the system's own separators (backslashes on Windows).
        EXPECT_EQ(app.logPath(), launcher::toUtf8("/g/ps2recomp/logs/runner.log"));
        EXPECT_EQ(app.settingsPath(), launcher::toUtf8("/g/launcher.ini"));
    }
}

}  // namespace
