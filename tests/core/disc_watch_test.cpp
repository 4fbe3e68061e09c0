#include "launcher/app.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// 3 MiB that pass the image check: the volume identifier and the boot file name.
std::string validImage(char filler) {
    std::string bytes(3 << 20, filler);
    bytes.replace(0x8001, 5, "CD001");
    bytes.replace(0x9000, 11, "SLUS_909.09");
    return bytes;
}

// Bytes this process has read through system calls so far.
long long bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

class DiscWatch : public ::testing::Test {
protected:
    void SetUp() override {
        app = testing_support::startApp(tmp.path());
        image = tmp / "game.iso";
        writeFile(image, validImage('v'));
        app->settings.iso = image.string();
        disc = app->discDir();
        writeFile(disc / ".layout", "PS2XDISC 1 2\n");
        writeFile(disc / ".extracted", launcher::isoStamp(image.string()) + "\n");
    }
    // Refreshes at the given clock time; true when the files were read again.
    bool refresh(double now) {
        const bool before = watch.checked;
        const double at = watch.checked_at;
        launcher::refreshDiscWatch(watch, *app, now);
        return !before || watch.checked_at != at;
    }
    void expectFresh() {
        const launcher::IsoInfo info = app->inspectIso(app->settings.iso);
        EXPECT_EQ(watch.image.valid, info.valid);
        EXPECT_EQ(watch.image.exists, info.exists);
        EXPECT_EQ(watch.image.message, info.message);
        EXPECT_EQ(watch.ready, app->discReady());
    }
    TempDir tmp;
    std::unique_ptr<launcher::App> app;
    launcher::DiscWatch watch;
    fs::path image, disc;
};

TEST_F(DiscWatch, AnUnchangedImageIsNotReadAgain) {
    ASSERT_TRUE(refresh(0.0));
    EXPECT_TRUE(watch.image.valid);
    EXPECT_TRUE(watch.ready);
    const long long before = bytesRead();
    ASSERT_GE(before, 0);
    for (int frame = 1; frame <= 300; ++frame) EXPECT_FALSE(refresh(frame / 60.0));
    EXPECT_LT(bytesRead() - before, 1 << 20) << "five seconds of frames read the image again";
    EXPECT_TRUE(refresh(launcher::kDiscRecheckSeconds)) << "the slow timer re-reads it";
    EXPECT_FALSE(refresh(launcher::kDiscRecheckSeconds + 1));
    EXPECT_TRUE(refresh(1.0)) << "a clock that went back counts as due";
}

TEST_F(DiscWatch, EveryChangeOfPathOrFilesIsSeenAtOnce) {
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"another path", [&] { app->settings.iso = (tmp / "missing.iso").string(); }},
        {"the path back", [&] { app->settings.iso = image.string(); }},
        {"image touched", [&] { fs::last_write_time(image, fs::last_write_time(image) + std::chrono::seconds(5)); }},
        {"stamp rewritten a little later", [&] {
             // File times tick coarsely; the later time makes this test independent of how fast it runs.
             writeFile(disc / ".extracted", launcher::isoStamp(image.string()) + "\n");
             fs::last_write_time(disc / ".extracted", fs::last_write_time(image) + std::chrono::seconds(3));
         }},
        {"image rewritten in place, same size", [&] { writeFile(image, std::string(3 << 20, 'x')); }},
        {"another image renamed over it", [&] {
             writeFile(tmp / "new.iso", validImage('n'));
             fs::rename(tmp / "new.iso", image);
         }},
        {"layout removed", [&] { fs::remove(disc / ".layout"); }},
        {"layout back", [&] { writeFile(disc / ".layout", "PS2XDISC 1 2\n"); }},
        {"stamp removed", [&] { fs::remove(disc / ".extracted"); }},
        {"image deleted", [&] { fs::remove(image); }},
        {"path cleared", [&] { app->settings.iso.clear(); }},
    };
    ASSERT_TRUE(refresh(0.0));
    double now = 0.0;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.apply();
        now += 0.02;
        EXPECT_TRUE(refresh(now));
        expectFresh();
        EXPECT_FALSE(refresh(now + 0.02)) << "nothing changed since";
    }
}

}  // namespace
