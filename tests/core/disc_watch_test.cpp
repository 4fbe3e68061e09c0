/*
 * Checks that the launcher's watch on the chosen image and the extracted tree notices changes at
 * once without reading the image on each frame. The tests pass their own clock values to
 * refreshDiscWatch, so the slow recheck timer is exercised without waiting for it. The work runs
 * on a worker: one refresh asks, settle() waits, and a second refresh takes the answer. The
 * watch's counter of checks tells whether files were read again.
 */
#include "launcher/app.h"
#include "launcher/disc/watch.h"
#include "launcher/utf8_path.h"
#include "support/iso_image.h"
#include "support/project.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// A supported disc image of 3 MiB, so that checking it reads the whole 2 MiB window.
void writeValidImage(const fs::path& file, const std::string& boot) {
    // 1536 sectors of 2048 bytes make 3 MiB. A later test overwrites the image with 3 << 20 bytes,
    // the same size, and would lose its point if this number changed.
    testing_support::IsoWriter iso(1536);
    iso.descriptor(18, 2048);
    iso.record(18, "SLUS_909.09;1", 20, static_cast<std::uint32_t>(boot.size()), false);
    iso.put(20, boot);
    iso.save(file);
}

class DiscWatch : public ::testing::Test {
protected:
    // No extraction takes place: a short layout and a stamp matching the image are enough for
    // discReady(). The stamp is made from the image, so the image must be written first.
    void SetUp() override {
        app = testing_support::startApp(tmp.path());
        image = tmp / "game.iso";
        writeValidImage(image, "first");
        app->settings.iso = launcher::toUtf8(image);
        disc = launcher::fromUtf8(app->discDir());
        writeFile(disc / ".layout", "PS2XDISC 1 2\n");
        writeFile(disc / ".extracted", launcher::isoStamp(launcher::toUtf8(image)) + "\n");
    }
    // Refreshes at the given clock time and takes what the worker found;
    // true when the files were read again.
    bool refresh(double now) {
        // The counter is compared before and after both refreshes, so a check started by either of
        // them counts.
        const std::uint64_t before = watch.checks;
        app->refreshDiscWatch(watch, now);
        settle();
        app->refreshDiscWatch(watch, now);  // takes it, and asks for one more look that finds nothing new
        settle();
        return watch.checks != before;
    }
    // Waits for the worker in real time, unlike the clock given to the watch. A failed assertion
    // ends this helper, not the test that called it.
    void settle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (watch.busy() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(watch.busy());
    }
    // Compares what the watch remembers with a direct inspection made now; a stale answer would
    // differ.
    void expectFresh() {
        EXPECT_TRUE(watch.checkedFor(app->settings.iso));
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
    const long long before = testing_support::bytesReadSoFar();
    ASSERT_GE(before, 0);
    // 300 frames at 60 per second bring the clock to 5.0 seconds, which has to stay below
    // kDiscRecheckSeconds for this to hold.
    for (int frame = 1; frame <= 300; ++frame) EXPECT_FALSE(refresh(frame / 60.0));
    // The limit of 1 MiB is half of the 2 MiB window, so even one more check of the image would go
    // over it.
    EXPECT_LT(testing_support::bytesReadSoFar() - before, 1 << 20) << "five seconds of frames read the image again";
    EXPECT_TRUE(refresh(launcher::kDiscRecheckSeconds)) << "the slow timer re-reads it";
    EXPECT_FALSE(refresh(launcher::kDiscRecheckSeconds + 1));
    EXPECT_TRUE(refresh(1.0)) << "a clock that went back counts as due";
}

TEST_F(DiscWatch, EveryChangeOfPathOrFilesIsSeenAtOnce) {
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes build on each other and must run in this order: "the path back" needs the path
    // changed first, and the stamp is written after the image was touched because it is made from
    // the image's present state.
    const Change changes[] = {
        {"another path", [&] { app->settings.iso = launcher::toUtf8(tmp / "missing.iso"); }},
        {"the path back", [&] { app->settings.iso = launcher::toUtf8(image); }},
        {"image touched", [&] { fs::last_write_time(image, fs::last_write_time(image) + std::chrono::seconds(5)); }},
        {"stamp rewritten a little later", [&] {
             // File times tick coarsely; the later time makes this test independent of how fast it runs.
             writeFile(disc / ".extracted", launcher::isoStamp(launcher::toUtf8(image)) + "\n");
             fs::last_write_time(disc / ".extracted", fs::last_write_time(image) + std::chrono::seconds(3));
         }},
        {"image rewritten in place, same size", [&] { writeFile(image, std::string(3 << 20, 'x')); }},
        {"another image renamed over it", [&] {
             // The new image has the same size as the one it replaces, so size alone would not
             // give the change away.
             writeValidImage(tmp / "new.iso", "second");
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
        // Steps of 0.02 keep all eleven changes within 0.24 seconds of the watch's clock, so the
        // slow timer cannot be what finds them.
        now += 0.02;
        EXPECT_TRUE(refresh(now));
        expectFresh();
        EXPECT_FALSE(refresh(now + 0.02)) << "nothing changed since";
    }
}

}  // namespace
