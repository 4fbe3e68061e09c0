#include "launcher/app.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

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
    long long ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    EXPECT_EQ(launcher::isoStamp((tmp / "a.iso").string()), "2048 " + std::to_string(ns));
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
        writeFile(disc / ".extracted", launcher::isoStamp(image.string()) + "\n");
    }
    TempDir tmp;
    std::unique_ptr<launcher::App> app;
    fs::path image, disc;
};

TEST_F(DiscReady, CompleteTreeOfTheChosenImage) { EXPECT_TRUE(app->discReady()); }

TEST_F(DiscReady, StaysReadyWhenTheImageIsGone) {
    fs::remove(image);
    EXPECT_TRUE(app->discReady());
    app->settings.iso.clear();
    EXPECT_TRUE(app->discReady());
}

TEST_F(DiscReady, AChangedImageMakesTheTreeStale) {
    fs::last_write_time(image, fs::last_write_time(image) + std::chrono::seconds(5));
    EXPECT_FALSE(app->discReady());
    writeFile(disc / ".extracted", launcher::isoStamp(image.string()) + "\n");
    EXPECT_TRUE(app->discReady());
    writeFile(tmp / "other.iso", std::string(8192, 'o'));
    app->settings.iso = (tmp / "other.iso").string();
    EXPECT_FALSE(app->discReady());
}

TEST_F(DiscReady, IncompleteTrees) {
    writeFile(disc / ".extracted", std::string("\n").append(launcher::isoStamp(image.string())).append("\n"));
    EXPECT_FALSE(app->discReady()) << "empty first line";
    fs::remove(disc / ".extracted");
    EXPECT_FALSE(app->discReady()) << "no stamp";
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
