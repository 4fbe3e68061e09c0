/*
 * Checks when an extracted disc tree counts as ready for the image named in the settings. The
 * stamp tests fix the text isoStamp makes from a file's size and time, and how sameImageStamp
 * compares two such texts. The fixture then writes a stamp to .extracted beside a .layout file,
 * and its tests alter the image, the setting or those two files before asking discReady again.
 */
#include "launcher/app.h"
#include "support/project.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

TEST(DiscStamp, SizeSpaceAndNanosecondModificationTime) {
    TempDir tmp;
    writeFile(tmp / "a.iso", std::string(2048, 'a'));
    struct stat st {};
    ASSERT_EQ(stat((tmp / "a.iso").c_str(), &st), 0);
    // Seconds are widened before the multiplication so that the product has 64 bits: 1 s and 5 ns
    // give 1000000005.
    long long ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    EXPECT_EQ(launcher::isoStamp((tmp / "a.iso").string()), "2048 " + std::to_string(ns));
}

// Windows keeps a file's time in 100-ns ticks: a tree stamped there (or
// here) is ready on the other system for the same image file; another tick,
// another size, or a drive's stamp against a file's is another image.
TEST(DiscStamp, ComparedInWhole100NanosecondTicks) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // A tick is the time divided by 100, rounded down: ...456789 and ...456700 both fall in tick
    // ...4567, while ...456800 opens ...4568. Rounding toward zero would put -1 in the same tick
    // as 0. The last two cases fail if text that is no whole number is read as 0 or cut at its
    // first odd character.
    const Case cases[] = {
        {"4096 1765432109123456789", "4096 1765432109123456789", true},
        {"4096 1765432109123456789", "4096 1765432109123456700", true},   // Linux, then Windows
        {"4096 1765432109123456700", "4096 1765432109123456799", true},   // Windows, then Linux
        {"4096 1765432109123456789", "4096 1765432109123456800", false},  // the next tick
        {"4096 1765432109123456789", "4097 1765432109123456789", false},
        {"4096 -1", "4096 -100", true},                                    // before 1970, rounded down as well
        {"4096 -1", "4096 0", false},
        {"4096 volume:VELMORA", "4096 volume:VELMORA", true},
        {"4096 volume:VELMORA", "4096 volume:OUTRO", false},
        {"4096 0", "4096 volume:", false},
        {"4096 12x", "4096 12", false},
    };
    for (const Case& c : cases) {
        // Either stamp may come first, so both orders must agree.
        EXPECT_EQ(launcher::sameImageStamp(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(launcher::sameImageStamp(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
}

class DiscReady : public ::testing::Test {
protected:
    void SetUp() override {
        app = testing_support::startApp(tmp.path());
        image = tmp / "game.iso";
        writeFile(image, std::string(4096, 'i'));
        app->settings.iso = image.string();
        disc = app->discDir();
        // What a successful extraction leaves behind.
        writeFile(disc / ".layout", "PS2XDISC 1 2\n");
        // Taken after the image is written, since a later write would change the time in the
        // stamp.
        writeFile(disc / ".extracted", launcher::isoStamp(image.string()) + "\n");
    }
    // Declared before the app, so the folder is destroyed after it.
    TempDir tmp;
    std::unique_ptr<launcher::App> app;
    fs::path image, disc;
};

TEST_F(DiscReady, CompleteTreeOfTheChosenImage) { EXPECT_TRUE(app->discReady()); }

// The same image file on a drive both systems mount: Windows stamped its time
// to 100 ns, Linux reads it to the nanosecond.
TEST_F(DiscReady, ATreeStampedOnWindowsIsReady) {
    // UTIME_OMIT leaves the access time alone; the second entry sets the modification time.
    const timespec times[2] = {{0, UTIME_OMIT}, {1765432109, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, image.c_str(), times, 0), 0);
    // Stops here if the filesystem keeps coarser times, which would make the checks below
    // meaningless.
    ASSERT_EQ(launcher::isoStamp(app->settings.iso), "4096 1765432109123456789");
    writeFile(disc / ".extracted", "4096 1765432109123456700\n");
    EXPECT_TRUE(app->discReady());
    writeFile(disc / ".extracted", "4096 1765432109123456600\n");
    EXPECT_FALSE(app->discReady()) << "a tick earlier is another version of the file";
}

TEST_F(DiscReady, StaysReadyWhenTheImageIsGone) {
    // With no image to compare against, the markers alone decide; an empty setting behaves like a
    // missing file.
    fs::remove(image);
    EXPECT_TRUE(app->discReady());
    app->settings.iso.clear();
    EXPECT_TRUE(app->discReady());
}

TEST_F(DiscReady, AChangedImageMakesTheTreeStale) {
    fs::last_write_time(image, fs::last_write_time(image) + std::chrono::seconds(5));
    EXPECT_FALSE(app->discReady());
    // Only the stamp is renewed, which shows that nothing else had made the tree stale.
    writeFile(disc / ".extracted", launcher::isoStamp(image.string()) + "\n");
    EXPECT_TRUE(app->discReady());
    writeFile(tmp / "other.iso", std::string(8192, 'o'));
    app->settings.iso = (tmp / "other.iso").string();
    EXPECT_FALSE(app->discReady());
}

TEST_F(DiscReady, IncompleteTrees) {
    // The valid stamp sits on the second line, where it must not be found.
    writeFile(disc / ".extracted", std::string("\n").append(launcher::isoStamp(image.string())).append("\n"));
    EXPECT_FALSE(app->discReady()) << "empty first line";
    fs::remove(disc / ".extracted");
    EXPECT_FALSE(app->discReady()) << "no stamp";
    // Puts the stamp back so that the missing layout is the only thing wrong.
    writeFile(disc / ".extracted", launcher::isoStamp(image.string()) + "\n");
    fs::remove(disc / ".layout");
    EXPECT_FALSE(app->discReady()) << "no layout";
    fs::create_directories(disc / ".layout");
    EXPECT_TRUE(app->discReady()) << "any entry named .layout counts";
}

TEST(DiscDir, UnderTheProject) {
    TempDir tmp;
    testing_support::ScopedCwd cwd(tmp.path());
    launcher::App app;
    app.root = "/games/vq";
    EXPECT_EQ(app.discDir(), "/games/vq/recomp/disc");
}

}  // namespace
