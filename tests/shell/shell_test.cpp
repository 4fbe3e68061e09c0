/*
 * Checks the window shell's decisions as plain functions, with no window opened: placing and
 * scaling, the size and page of a scripted run, and the choice of fonts, screenshot names, assets
 * folder and dropped image. Functions that look for files take the existence check as an argument.
 * The tests pass lambdas for it, several reading a static variable, so setting that variable
 * changes which files seem to exist and the real disk plays no part.
 */
#include "app/shell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct FitCase {
    int monitor_w, monitor_h;
    bool fitted;
    int width, height, x, y;
};

TEST(WindowFitting, SmallMonitorsShrinkTheWindowLargeOnesLeaveIt) {
    // The wanted window is 1180 by 760, with 40 to spare across and 80 down. At 1366x768 the
    // height leaves 688, a scale of 688/760, so the width is 1068 and centring gives x 149, y 40.
    // Fractions are cut: at 1280x800 a width of 1117.9 becomes 1117. 1220x840 fits exactly and is
    // left alone.
    const FitCase cases[] = {
        {1366, 768, true, 1068, 688, 149, 40},
        {1280, 800, true, 1117, 720, 81, 40},
        {1219, 2000, true, 1179, 759, 20, 620},  // narrower than 1220 is enough
        {1920, 1080, false, 0, 0, 0, 0},
        {1440, 900, false, 0, 0, 0, 0},
        {1220, 840, false, 0, 0, 0, 0},
        {0, 768, false, 0, 0, 0, 0},  // a monitor without a size is never fitted
        {1366, -1, false, 0, 0, 0, 0},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.monitor_w) + "x" + std::to_string(c.monitor_h));
        auto rect = shell::fitToMonitor(c.monitor_w, c.monitor_h);
        ASSERT_EQ(rect.has_value(), c.fitted);
        if (!rect) continue;
        EXPECT_EQ(rect->width, c.width);
        EXPECT_EQ(rect->height, c.height);
        EXPECT_EQ(rect->x, c.x);
        EXPECT_EQ(rect->y, c.y);
    }
}

struct ScaleCase {
    int w, h;
    float scale, draw_w, draw_h;
};

TEST(InterfaceScale, ShrinksBelowTheDesignSizeAndNeverEnlarges) {
    // The scale is the smaller of w/1180 and h/760, held between 0.5 and 1: 640x412 gives 412/760,
    // about 0.5421. The draw size is the window divided by it, so 500x300 at the floor of 0.5 lays
    // out as 1000x600.
    const ScaleCase cases[] = {
        {1180, 760, 1.0f, 1180, 760},   {2360, 1520, 1.0f, 2360, 1520}, {640, 412, 0.54211f, 1180.6f, 760},
        {900, 900, 0.76271f, 1180, 1180}, {500, 300, 0.5f, 1000, 600},  {1, 1, 0.5f, 2, 2},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        float s = shell::interfaceScale(c.w, c.h);
        EXPECT_NEAR(s, c.scale, 1e-4);
        EXPECT_NEAR(static_cast<float>(c.w) / s, c.draw_w, 0.5);
        EXPECT_NEAR(static_cast<float>(c.h) / s, c.draw_h, 0.5);
    }
}

TEST(ScriptedRun, WindowSizeMustBeTwoPositiveNumbers) {
    auto size = shell::parseWindowSize("500x300");
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 500);
    EXPECT_EQ(size->height, 300);
    for (const char* bad : {"0x600", "800", "abc", "600x0", "-5x10", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(shell::parseWindowSize(bad));
    }
    EXPECT_FALSE(shell::parseWindowSize(nullptr));
}

TEST(ScriptedRun, PageIsClampedToTheSixPages) {
    // Pages run from 0 to 5: a number outside goes to the nearer end, a missing or unreadable one
    // to 0.
    EXPECT_EQ(shell::initialPage(nullptr), 0);
    EXPECT_EQ(shell::initialPage("abc"), 0);
    EXPECT_EQ(shell::initialPage("3"), 3);
    EXPECT_EQ(shell::initialPage("5"), 5);
    EXPECT_EQ(shell::initialPage("9"), 5);
    EXPECT_EQ(shell::initialPage("-1"), 0);
}

TEST(Fonts, FirstExistingFileOfTheListWins) {
    // Being static, present needs no capture, so the lambda converts to a plain function pointer
    // and sees each new value.
    static std::string present;
    auto only_present = [](const char* path) { return present == path; };
    present = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    EXPECT_STREQ(shell::findFontFile(only_present), "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    present = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
    EXPECT_STREQ(shell::findFontFile(only_present), "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf");
    // With every file present the head of the list comes back, which pins what is tried first.
    auto all_present = [](const char*) { return true; };
    EXPECT_STREQ(shell::findFontFile(all_present), "/System/Library/Fonts/SFNS.ttf");
    auto none_present = [](const char*) { return false; };
    EXPECT_EQ(shell::findFontFile(none_present), nullptr);
}

TEST(Fonts, SymbolFontIsMergedOnlyWhenItIsAnotherFile) {
    static std::string present;
    auto only_present = [](const char* path) { return present == path; };
    present = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    EXPECT_STREQ(shell::findSymbolFontFile(only_present, "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"),
                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    // The second argument is the font already chosen; finding that same file again leaves nothing
    // to merge.
    EXPECT_EQ(shell::findSymbolFontFile(only_present, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), nullptr);
    present.clear();
    EXPECT_EQ(shell::findSymbolFontFile(only_present, "/System/Library/Fonts/SFNS.ttf"), nullptr);
}

TEST(Screenshots, TheFirstFreeNameNeverOverwritesAnEarlierOne) {
    static int taken = 0;
    auto first_taken = [](const char* path) {
        // Marks the first names as used: 2 means 000 and 001, so 002 is next. The two fixed zeros
        // limit taken to 10.
        for (int n = 0; n < taken; ++n)
            if (std::string(path) == "screenshot00" + std::to_string(n) + ".png") return true;
        return false;
    };
    EXPECT_EQ(shell::freeScreenshotName(first_taken), "screenshot000.png");
    taken = 2;
    EXPECT_EQ(shell::freeScreenshotName(first_taken), "screenshot002.png");
}

TEST(Assets, BesideTheExecutableWhenThereElseInTheProjectsLauncherFolder) {
    static std::string present;
    auto only_present = [](const char* path) { return present == path; };
    // The icon file is what is looked for, and the folder two levels above it is what comes back.
    present = "/opt/game/launcher/assets/icons/velmora-launcher.png";
    EXPECT_EQ(shell::assetsFolder("/opt/game/launcher", "/home/p/game", only_present), "/opt/game/launcher/assets");
    present = "/home/p/game/launcher/assets/icons/velmora-launcher.png";
    EXPECT_EQ(shell::assetsFolder("/tmp/copy", "/home/p/game", only_present), "/home/p/game/launcher/assets");
    // An unknown executable folder never turns into a path relative to the working folder.
    present = "assets/icons/velmora-launcher.png";
    // Nothing under the project exists in this case either, so its folder is returned without
    // having been found.
    EXPECT_EQ(shell::assetsFolder("", "/home/p/game", only_present), "/home/p/game/launcher/assets");
}

// A cue sheet dropped with its .bin names the disc, in whichever order they come.
TEST(DroppedFiles, TheCueSheetOfACueAndItsBinElseTheFirst) {
    // The extension matches in capitals too, and the path comes back as given.
    EXPECT_EQ(shell::droppedImage({"/d/Game (Track 1).bin", "/d/Game.CUE"}), "/d/Game.CUE");
    EXPECT_EQ(shell::droppedImage({"/d/game.cue", "/d/game.bin"}), "/d/game.cue");
    EXPECT_EQ(shell::droppedImage({"/d/game.chd", "/d/other.iso"}), "/d/game.chd");
    EXPECT_EQ(shell::droppedImage({}), "");
}

}  // namespace
