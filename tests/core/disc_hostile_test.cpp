// Extraction against images built to attack it, against faults of the folder
// it writes into, and against being stopped halfway: every run ends, writes a
// bounded amount, touches nothing outside its own new tree, and leaves the
// disc folder either as it was or replaced whole.
#include "launcher/app.h"
#include "support/child.h"
#include "support/disc_containers.h"
#include "support/iso_image.h"
#include "support/project.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <set>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using testing_support::extract;
namespace hostile = testing_support::hostile;
using testing_support::IsoWriter;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Every entry under root, folders ending in "/", links shown as "link".
std::set<std::string> entriesOf(const fs::path& root) {
    // With the error code, a root that does not exist gives an empty set instead of an exception,
    // so "nothing was written" also covers a folder that was not created.
    std::set<std::string> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        // The link test comes first because is_directory follows links and would list a link to a
        // folder as a folder.
        entries.insert(it->is_symlink() ? rel + " link" : rel + (it->is_directory() ? "/" : ""));
    }
    return entries;
}

// A missing root counts as 0 bytes.
std::uint64_t bytesUnder(const fs::path& root) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(root, ec))
        if (e.is_regular_file()) total += e.file_size();
    return total;
}

// A small good disc: SYSTEM.CNF, a folder with one file.
IsoWriter goodDisc(const std::string& text = "hello") {
    // Sector 18 is the root, 19 is DATA, 20 holds the text and 21 holds NEW.BIN. The text has to
    // fit in one sector, because the next one is taken.
    IsoWriter iso(30);
    iso.descriptor(18, 2048);
    iso.record(18, "SYSTEM.CNF;1", 20, static_cast<std::uint32_t>(text.size()), false);
    iso.record(18, "DATA", 19, 2048, true);
    iso.record(19, "NEW.BIN;1", 21, 3, false);
    iso.put(20, text);
    iso.put(21, "new");
    return iso;
}

// A disc whose one file spans several copy chunks, so a run can be caught halfway.
IsoWriter largeDisc() {
    constexpr std::uint32_t kBytes = 40u << 20;
    // 40 MiB are 20480 sectors, placed after the first 20 for the system area, the descriptors and
    // the root.
    IsoWriter iso(20 + kBytes / IsoWriter::kSector);
    iso.descriptor(18, 2048);
    iso.record(18, "BIG.BIN;1", 20, kBytes, false);
    std::memset(&iso.bytes[20 * IsoWriter::kSector], 'b', kBytes);
    return iso;
}

TEST(HostileImage, EachEndsWithItsErrorAndWritesNothing) {
    struct Case {
        const char* name;
        std::function<IsoWriter()> make;
        std::string error;
    };
    const Case cases[] = {
        {"overlapping extents", [] { return hostile::overlappingExtents(2000, 1 << 20); },
         "A ISO descreve mais dados do que cont\u00e9m"},
        {"overlapping", [] { return hostile::overlappingDirectories(400); }, "A ISO tem diret\u00f3rios sobrepostos"},
        {"nested", [] { return hostile::nestedDirectories(16 << 20); }, "A ISO tem diret\u00f3rios sobrepostos"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so what one image leaves cannot be blamed on the next.
        TempDir tmp;
        c.make().save(tmp / "hostile.iso");
        // The disc folder lies one level down so that recomp can be listed whole: a leftover
        // disc.partial beside it would show as well.
        EXPECT_EQ(extract(tmp / "hostile.iso", tmp / "recomp" / "disc"), c.error) << c.name;
        EXPECT_EQ(entriesOf(tmp / "recomp"), std::set<std::string>{}) << c.name;
    }
}

// The disc is the volume its descriptor declares: what an image holds past it
// (garbage, or a file grown sparse with truncate) is neither read nor mapped.
TEST(HostileImage, OnlyTheDeclaredVolumeIsReadAndMapped) {
    TempDir tmp;
    IsoWriter iso = goodDisc();
    iso.save(tmp / "good.iso");
    // Random rather than zero, because zero sectors are left out of .meta.bin anyway and would not
    // show that the tail was read.
    const std::string garbage = testing_support::randomBytes(6 << 20, 9);
    writeFile(tmp / "tail.iso", readFile(tmp / "good.iso") + garbage);
    testing_support::chdman("createhd -hs 4096 -i '" + (tmp / "tail.iso").string() + "' -o '" + (tmp / "tail.chd").string() + "'");
    fs::copy_file(tmp / "good.iso", tmp / "sparse.iso");
    fs::resize_file(tmp / "sparse.iso", std::uint64_t{8} << 40);  // 8 TiB, as truncate makes it
    for (const char* name : {"good.iso", "tail.iso", "tail.chd", "sparse.iso"}) {
        SCOPED_TRACE(name);
        const fs::path disc = tmp / (std::string(name) + "-disc");
        ASSERT_EQ(extract(tmp / name, disc), "");
        EXPECT_EQ(readFile(disc / ".layout").rfind("PS2XDISC 1 30\n", 0), 0u);
        // At most the volume's 30 sectors, while the tail would add 6 MiB.
        EXPECT_LE(fs::file_size(disc / ".meta.bin"), 30u * 2048) << "no sector past the volume";
        EXPECT_EQ(readFile(disc / "DATA" / "NEW.BIN"), "new");
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, so the limit is 256 MiB. One bit for each of the 2^32 sectors
    // in 8 TiB would be 512 MiB. The value is the peak of the whole process, including tests that
    // ran before this one.
    EXPECT_LT(usage.ru_maxrss, 256L << 10) << "the sector map of 8 TiB would take 512 MiB";
}

TEST(HostileImage, AVolumeLargerThanAnyDiscIsRefused) {
    TempDir tmp;
    goodDisc().save(tmp / "good.iso");
    // A ready tree comes first, so that the refusal can be shown to leave it in place.
    ASSERT_EQ(extract(tmp / "good.iso", tmp / "recomp" / "disc"), "");
    IsoWriter forged = goodDisc("forged");
    const std::uint32_t sectors = 5000000;  // 10.2 GB; a dual-layer DVD holds 4,173,824
    // Writes the volume's size into the descriptor at byte 80, lowest byte first: 5000000 is
    // 0x4C4B40 and becomes 40 4B 4C 00.
    for (int i = 0; i < 4; ++i) forged.bytes[16 * IsoWriter::kSector + 80 + i] = static_cast<std::uint8_t>(sectors >> (8 * i));
    forged.save(tmp / "forged.iso");
    EXPECT_EQ(extract(tmp / "forged.iso", tmp / "recomp" / "disc"),
              "A ISO declara um volume de 10,2 GB, maior que qualquer disco (um DVD de camada dupla tem 8,5 GB)");
    EXPECT_EQ(readFile(tmp / "recomp" / "disc" / "SYSTEM.CNF"), "hello") << "the old tree stays";
    EXPECT_FALSE(fs::exists(tmp / "recomp" / "disc.partial"));
}

TEST(HostileImage, NamesSharingAnExtentAreFineWhileTheyFitTwiceTheImage) {
    TempDir tmp;
    IsoWriter iso(40);
    iso.descriptor(18, 2048);
    // The three names start at sector 20 and run to the image's last sector, 39. Together they
    // need 120 KiB, under the 160 KiB that are twice the image.
    for (const char* name : {"A.BIN;1", "B.BIN;1", "C.BIN;1"}) iso.record(18, name, 20, 20 * 2048, false);
    iso.put(20, "shared");
    iso.save(tmp / "shared.iso");  // 80 KiB holding three names of 40 KiB: 120 KiB to write
    EXPECT_EQ(extract(tmp / "shared.iso", tmp / "disc"), "");
    EXPECT_EQ(readFile(tmp / "disc" / "C.BIN").substr(0, 6), "shared");
}

TEST(HostileImage, ControlFilesAndLineBreaksCannotBeForged) {
    TempDir tmp;
    IsoWriter failing = hostile::forgedControlFiles();
    failing.save(tmp / "failing.iso");
    // ZLAST.BIN lies in sector 500, past the end of this image. The run fails there, and nothing
    // the image named may remain.
    EXPECT_EQ(extract(tmp / "failing.iso", tmp / "recomp" / "disc"), "Falha ao ler ZLAST.BIN");
    EXPECT_EQ(entriesOf(tmp / "recomp"), std::set<std::string>{});

    IsoWriter whole = hostile::forgedControlFiles();
    // 501 sectors make sector 500 the last one, so the same records now lead to a complete
    // extraction.
    whole.bytes.resize(501 * IsoWriter::kSector, 'z');  // now ZLAST.BIN can be read
    whole.save(tmp / "whole.iso");
    ASSERT_EQ(extract(tmp / "whole.iso", tmp / "recomp" / "disc"), "");
    const fs::path disc = tmp / "recomp" / "disc";
    // The stamp is the one computed from the image's path, whatever the image itself has under
    // that name.
    EXPECT_EQ(readFile(disc / ".extracted"), launcher::isoStamp((tmp / "whole.iso").string()) + "\n");
    EXPECT_EQ(readFile(disc / "SUB" / ".layout"), "PS2XDISC 1 1\n") << "below the root the name is the image's";
    EXPECT_EQ(readFile(disc / ".checksums").rfind("XXH3 1\n", 0), 0u) << "the checksums are the launcher's own";
    EXPECT_EQ(entriesOf(disc), (std::set<std::string>{".checksums", ".extracted", ".layout", ".meta.bin", "SUB/",
                                                      "SUB/.layout", "ZLAST.BIN"}));
    const std::string layout = readFile(disc / ".layout");
    // The two F lines are followed directly by an M line, so no other file was recorded between
    // them, neither a control file of the root nor a line slipped in through a name.
    EXPECT_EQ(layout.rfind("PS2XDISC 1 501\nF 500 4 ZLAST.BIN\nF 21 13 SUB/.layout\nM ", 0), 0u) << layout;
    EXPECT_EQ(layout.find("EVIL"), std::string::npos);
}

TEST(HostileImage, RuleBendingRecordsAreReadAsTheWalkDefinesThem) {
    TempDir tmp;
    hostile::ruleBendingRecords().save(tmp / "bent.iso");
    ASSERT_EQ(extract(tmp / "bent.iso", tmp / "disc"), "");
    // The set is compared whole, so a record read in another way shows up as a name too many or
    // too few.
    EXPECT_EQ(entriesOf(tmp / "disc"), (std::set<std::string>{".checksums", ".extracted", ".layout", ".meta.bin", "AFTER.CRS",
                                                               "AFTER.EMP", "AFTER.SHT", "CROSS", "EMPTY/"}));
    EXPECT_EQ(readFile(tmp / "disc" / "CROSS"), "cross");
    EXPECT_EQ(readFile(tmp / "disc" / "AFTER.CRS"), "after");
}

TEST(ExtractionFolder, AFailedRunKeepsTheOldTreeAndItsStamp) {
    TempDir tmp;
    goodDisc().save(tmp / "good.iso");
    const fs::path disc = tmp / "recomp" / "disc";
    ASSERT_EQ(extract(tmp / "good.iso", disc), "");
    const std::string stamp = readFile(disc / ".extracted"), layout = readFile(disc / ".layout");
    const auto before = entriesOf(disc);

    // Sectors 0 to 20 remain: both directories and SYSTEM.CNF can be read, and the run fails at
    // NEW.BIN in sector 21.
    std::string truncated = readFile(tmp / "good.iso").substr(0, 21 * 2048);  // DATA/NEW.BIN is cut off
    writeFile(tmp / "cut.iso", truncated);
    // The partial tree from an earlier run must neither stop this one nor survive its failure.
    writeFile(tmp / "recomp" / "disc.partial" / "JUNK", "left by a run killed halfway");
    writeFile(tmp / "recomp" / "disc.partial" / ".extraindo", "");
    EXPECT_EQ(extract(tmp / "cut.iso", disc), "Falha ao ler DATA/NEW.BIN");
    EXPECT_EQ(entriesOf(disc), before);
    EXPECT_EQ(readFile(disc / ".extracted"), stamp);
    EXPECT_EQ(readFile(disc / ".layout"), layout);
    EXPECT_FALSE(fs::exists(tmp / "recomp" / "disc.partial")) << "the half-written tree and the leftover are gone";
}

TEST(ExtractionFolder, LinksInTheOldTreeAreNeverWrittenThrough) {
    TempDir tmp;
    writeFile(tmp / "outside" / "secret.txt", "secret");
    const fs::path disc = tmp / "recomp" / "disc";
    fs::create_directories(disc);
    // Both links have names that the image also uses. Writing through them would put NEW.BIN into
    // outside and "hello" into secret.txt, and emptying the old tree through DATA would delete
    // secret.txt.
    fs::create_directory_symlink(tmp / "outside", disc / "DATA");
    fs::create_symlink(tmp / "outside" / "secret.txt", disc / "SYSTEM.CNF");
    goodDisc().save(tmp / "good.iso");

    ASSERT_EQ(extract(tmp / "good.iso", disc), "");
    EXPECT_EQ(readFile(tmp / "outside" / "secret.txt"), "secret");
    EXPECT_EQ(entriesOf(tmp / "outside"), std::set<std::string>{"secret.txt"});
    EXPECT_EQ(readFile(disc / "SYSTEM.CNF"), "hello");
    // DATA is now a real folder, so NEW.BIN was not reached through the link.
    EXPECT_FALSE(fs::is_symlink(disc / "DATA"));
    EXPECT_EQ(readFile(disc / "DATA" / "NEW.BIN"), "new");
}

TEST(ExtractionFolder, AnImageKeptInsideTheDiscFolderIsRefusedAndKept) {
    TempDir tmp;
    goodDisc().save(tmp / "good.iso");
    const fs::path disc = tmp / "recomp" / "disc";
    ASSERT_EQ(extract(tmp / "good.iso", disc), "");
    const std::string stamp = readFile(disc / ".extracted");
    // Once at the top and once in a subfolder: the image has to be found at whatever depth it
    // lies, because replacing the folder would delete the file being read.
    for (const fs::path& kept : {disc / "game.iso", disc / "DATA" / "game.iso"}) {
        fs::copy_file(tmp / "good.iso", kept);
        EXPECT_EQ(extract(kept, disc), "A ISO est\u00e1 dentro de " + disc.string() +
                                           ", que a extra\u00e7\u00e3o substitui: mova-a para outra pasta e "
                                           "escolha-a de novo");
        EXPECT_EQ(readFile(kept), readFile(tmp / "good.iso"));
        EXPECT_EQ(readFile(disc / ".extracted"), stamp);
    }
}

TEST(ExtractionFolder, ADiscFolderThatIsALinkKeepsPointingAtTheNewTree) {
    TempDir tmp;
    goodDisc().save(tmp / "good.iso");
    fs::create_directories(tmp / "big-drive" / "disc");
    fs::create_directories(tmp / "recomp");
    fs::create_directory_symlink(tmp / "big-drive" / "disc", tmp / "recomp" / "disc");
    ASSERT_EQ(extract(tmp / "good.iso", tmp / "recomp" / "disc"), "");
    EXPECT_TRUE(fs::is_symlink(tmp / "recomp" / "disc"));
    EXPECT_EQ(readFile(tmp / "big-drive" / "disc" / "SYSTEM.CNF"), "hello");
    // Lists the folder around the link's target, so a partial tree left beside the real folder
    // would show.
    EXPECT_EQ(entriesOf(tmp / "big-drive"), (std::set<std::string>{"disc/", "disc/.checksums", "disc/.extracted", "disc/.layout",
                                                                    "disc/.meta.bin", "disc/DATA/",
                                                                    "disc/DATA/NEW.BIN", "disc/SYSTEM.CNF"}));
}

// An extraction in a child process whose progress the test can watch, so the
// child can be stopped or killed while it copies.
class ChildRun {
public:
    ChildRun(const fs::path& image, const fs::path& disc) {
        // An ordinary variable would be copied at fork and stay 0.0 here. A shared anonymous
        // mapping is the same memory in parent and child.
        void* shared = mmap(nullptr, sizeof(std::atomic<double>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                            -1, 0);
        progress_ = new (shared) std::atomic<double>(0.0);
        if (pipe(fds_) != 0) std::abort();
        pid_ = fork();
        if (pid_ == 0) {
            close(fds_[0]);
            std::string error = launcher::extractDisc(image.string(), disc.string(), *progress_);
            (void)!write(fds_[1], error.data(), error.size());
            // Ends the child without running the destructors and exit handlers it inherited from
            // the test program.
            _exit(0);
        }
        // While the parent held this end open, the read in finish would wait for ever instead of
        // seeing the end of the pipe.
        close(fds_[1]);
    }
    ~ChildRun() {
        // finish and killNow set pid_ to -1 once the child is reaped. The check matters because
        // kill(-1, ...) signals every process the user may reach.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(fds_[0]);
        munmap(progress_, sizeof(std::atomic<double>));
    }
    // Stops the child once it has copied something; true when it was stopped before the copy ended.
    bool stopHalfway() {
        while (progress_->load() == 0.0) std::this_thread::yield();
        kill(pid_, SIGSTOP);
        int status = 0;
        // WUNTRACED makes the wait return for a stopped child too, not just for one that ended.
        // After it the child no longer runs, so progress stays where it is.
        waitpid(pid_, &status, WUNTRACED);
        // False when the child ended before the signal, or was stopped with the copy already
        // complete. The caller then has no halfway state to test.
        return WIFSTOPPED(status) && progress_->load() < 1.0;
    }
    std::string finish() {
        kill(pid_, SIGCONT);
        std::string message;
        char buffer[512];
        // Reads until the child's exit closes the pipe, so an empty message means that the
        // extraction succeeded.
        for (ssize_t n; (n = read(fds_[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<size_t>(n));
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return message;
    }
    void killNow() {
        // SIGKILL cannot be caught, so the child gets no chance to clean up and its partial tree
        // stays on disk.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    std::atomic<double>* progress_;
    int fds_[2];
    pid_t pid_;
};

TEST(ExtractionFolder, AnImageChangedDuringTheRunIsNotStamped) {
    TempDir tmp;
    largeDisc().save(tmp / "large.iso");
    bool caught = false;
    // The copy may end before the stop arrives, so up to five runs are tried, and the test fails
    // if none was caught.
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
        ChildRun run(tmp / "large.iso", tmp / "recomp" / "disc");
        caught = run.stopHalfway();
        if (caught) {
            // Overwritten in place, same size: only the time tells.
            int fd = open((tmp / "large.iso").c_str(), O_WRONLY);
            ASSERT_EQ(pwrite(fd, "X", 1, 30 * 2048), 1);
            // UTIME_OMIT leaves the access time as it is. The modification time goes at least 10
            // seconds ahead, so it differs from the one seen at the start even where times are
            // coarse.
            timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) + 10 + attempt, 0}};
            futimens(fd, times);
            close(fd);
            EXPECT_EQ(run.finish(), "A ISO mudou durante a extra\u00e7\u00e3o; extraia de novo");
            EXPECT_EQ(entriesOf(tmp / "recomp"), std::set<std::string>{});
        }
    }
    EXPECT_TRUE(caught) << "no run was caught before its copy ended";
}

TEST(ExtractionFolder, WhatAKilledRunLeftIsRemovedByTheNextRun) {
    TempDir tmp;
    goodDisc().save(tmp / "good.iso");
    largeDisc().save(tmp / "large.iso");
    const fs::path disc = tmp / "recomp" / "disc";
    ASSERT_EQ(extract(tmp / "good.iso", disc), "");
    const auto before = entriesOf(disc);
    {
        ChildRun run(tmp / "large.iso", disc);
        // Caught while copying: a run that ended first would leave nothing to clean up.
        ASSERT_TRUE(run.stopHalfway()) << "the run ended before it could be stopped";
        run.killNow();
    }
    // Shows that the kill really left something, without which the removal checked below would
    // prove nothing.
    EXPECT_TRUE(fs::exists(tmp / "recomp" / "disc.partial"));
    EXPECT_EQ(entriesOf(disc), before) << "the ready tree outlives a killed run";
    ASSERT_EQ(extract(tmp / "large.iso", disc), "");
    EXPECT_FALSE(fs::exists(tmp / "recomp" / "disc.partial"));
    EXPECT_EQ(fs::file_size(disc / "BIG.BIN"), 40u << 20);
}

// Runs body in a child with a mount namespace of its own, so the test may mount
// small or read-only filesystems; skipped where that is not allowed.
std::string inMountNamespace(const std::function<std::string()>& body) {
    // The mounts live in the child's namespace and go away with it. The body hands its findings
    // back as text, because a failed check inside the child would not reach the parent's test
    // result.
    return testing_support::runInChild([&] {
               // Private propagation is set for every mount first. Under a shared root, what the
               // body mounts would otherwise also appear outside the namespace.
               if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                   return std::string("unshare: not allowed");
               return body();
           })
        .output;
}

// A macro rather than a function, because GTEST_SKIP returns from the function it stands in, which
// has to be the test. The bodies give the same text when their own mount is refused.
#define SKIP_WITHOUT_MOUNTS(message) \
    if ((message) == "unshare: not allowed") GTEST_SKIP() << "mounting needs privileges here"

TEST(ExtractionFolder, AReadOnlyProjectSaysWhatAndWhy) {
    TempDir tmp;
    goodDisc().save(tmp / "good.iso");
    fs::create_directories(tmp / "project");
    const std::string message = inMountNamespace([&] {
        const std::string project = (tmp / "project").string();
        // Two calls are needed: a bind mount does not take the read-only flag when it is made, so
        // a remount adds it. It affects this mount alone, and the image beside it stays on a
        // writable one.
        if (mount(project.c_str(), project.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, project.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return std::string("unshare: not allowed");
        return extract(tmp / "good.iso", tmp / "project" / "recomp" / "disc");
    });
    SKIP_WITHOUT_MOUNTS(message);
    // The message names recomp, the first folder that has to be created, and not disc below it.
    EXPECT_EQ(message, "N\u00e3o foi poss\u00edvel criar a pasta " + (tmp / "project" / "recomp").string() +
                           ": o disco \u00e9 somente leitura");
}

// A small filesystem as recomp: an image of 3 MB of files does not fit beside a 1.5 MB tree.
IsoWriter discOfBytes(std::uint32_t bytes, char fill) {
    // bytes is a whole number of sectors: 1500 KiB are 750, which with the 20 before them make
    // 770.
    IsoWriter iso(20 + bytes / IsoWriter::kSector);
    iso.descriptor(18, 2048);
    iso.record(18, "FILL.BIN;1", 20, bytes, false);
    std::memset(&iso.bytes[20 * IsoWriter::kSector], fill, bytes);
    return iso;
}

TEST(ExtractionFolder, WithoutRoomForBothTreesAStampedOneIsKeptAnUnstampedOneMakesRoom) {
    TempDir tmp;
    discOfBytes(1500 << 10, 'o').save(tmp / "old.iso");
    discOfBytes(1500 << 10, 'n').save(tmp / "new.iso");
    for (bool stamped : {true, false}) {
        const std::string message = inMountNamespace([&] {
            const fs::path recomp = tmp / "project" / "recomp";
            fs::create_directories(recomp);
            // 2560 KiB hold one tree of 1500 KiB but not two. Each round mounts a new one in its
            // own child, so the second starts empty.
            if (mount("tmpfs", recomp.c_str(), "tmpfs", 0, "size=2560k") != 0) return std::string("unshare: not allowed");
            std::string first = extract(tmp / "old.iso", recomp / "disc");
            if (!first.empty()) return "first run: " + first;
            // Without its stamp the old tree does not count as a finished extraction and may be
            // given up for space.
            if (!stamped) fs::remove(recomp / "disc" / ".extracted");
            std::string second = extract(tmp / "new.iso", recomp / "disc");
            const std::string kept = readFile(recomp / "disc" / "FILL.BIN").substr(0, 1);
            // Joins error, first letter and leftover flag: "|n|0" is a run without error that left
            // the new tree and no disc.partial.
            return second + "|" + kept + "|" + std::to_string(fs::exists(recomp / "disc.partial"));
        });
        SKIP_WITHOUT_MOUNTS(message);
        if (stamped) {
            EXPECT_EQ(message.rfind("Espa\u00e7o insuficiente: a extra\u00e7\u00e3o precisa de ", 0), 0u) << message;
            EXPECT_NE(message.find("; o disco extra\u00eddo antes foi mantido"), std::string::npos) << message;
            EXPECT_EQ(message.substr(message.find('|')), "|o|0");
        } else {
            EXPECT_EQ(message, "|n|0");
        }
    }
}

// .meta.bin counts: sectors outside every file fill it, and they are asked for before anything is written.
TEST(ExtractionFolder, TheSectorsOutsideFilesCountInTheSpaceNeeded) {
    TempDir tmp;
    IsoWriter iso(20 + (3 << 20) / IsoWriter::kSector);
    iso.descriptor(18, 2048);
    iso.record(18, "SMALL.BIN;1", 19, 5, false);
    iso.put(19, "small");
    // Random bytes, since zero sectors would not be stored and so would not count.
    iso.put(20, testing_support::randomBytes(3 << 20, 4));  // in no file: all of it goes to .meta.bin
    iso.save(tmp / "meta.iso");
    const std::string message = inMountNamespace([&] {
        const fs::path recomp = tmp / "project" / "recomp";
        fs::create_directories(recomp);
        // 2 MiB are plenty for the 5 bytes of SMALL.BIN but not for the 3 MiB of loose sectors, so
        // the refusal can only come from counting .meta.bin.
        if (mount("tmpfs", recomp.c_str(), "tmpfs", 0, "size=2048k") != 0) return std::string("unshare: not allowed");
        const std::string error = extract(tmp / "meta.iso", recomp / "disc");
        return error + "|" + std::to_string(fs::exists(recomp / "disc.partial"));
    });
    SKIP_WITHOUT_MOUNTS(message);
    EXPECT_EQ(message.rfind("Espa\u00e7o insuficiente: a extra\u00e7\u00e3o precisa de 4 MB livres", 0), 0u) << message;
    EXPECT_EQ(message.substr(message.find('|')), "|0");
}

TEST(ExtractionRun, ClosingCancelsARunningExtractionAndRemovesWhatItWrote) {
    TempDir tmp;
    largeDisc().save(tmp / "large.iso");
    bool cancelled = false;
    for (int attempt = 0; attempt < 5 && !cancelled; ++attempt) {
        auto app = testing_support::startApp(tmp.path());
        app->settings.iso = (tmp / "large.iso").string();
        app->startExtract();
        while (app->progress == 0.0) std::this_thread::yield();
        app.reset();  // what closing the window does
        // No disc folder means that the run was stopped before it could put its tree in place. If
        // the folder is there, the run finished first and another attempt is made.
        cancelled = !fs::exists(tmp / "recomp" / "disc");
        // Holds in both cases, since a finished run leaves no partial tree either.
        EXPECT_FALSE(fs::exists(tmp / "recomp" / "disc.partial"));
        // Clears the tree of a run that finished, so that the next attempt's check for disc is not
        // answered by this one.
        fs::remove_all(tmp / "recomp");
    }
    EXPECT_TRUE(cancelled) << "every run ended before the model went away";
}

TEST(ExtractionRun, BytesWrittenStayWithinTheBound) {
    TempDir tmp;
    hostile::overlappingExtents(40, 1 << 20).save(tmp / "small-bomb.iso");  // 40 MiB named by a 1 MiB image
    auto app = testing_support::startApp(tmp.path());
    app->settings.iso = (tmp / "small-bomb.iso").string();
    app->startExtract();
    while (app->extracting) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(app->extractError(), "A ISO descreve mais dados do que cont\u00e9m");
    // Not merely under the limit: the image is refused before any of its files is written.
    EXPECT_EQ(bytesUnder(tmp / "recomp"), 0u);
    EXPECT_FALSE(app->discReady());
}

}  // namespace
