// The containers players keep discs in: every logical sector read through
// them is the plain ISO's sector, and a damaged container says what is wrong.
#include "launcher/app.h"
#include "launcher/disc/containers.h"
#include "launcher/disc/cue_sheet.h"
#include "launcher/disc/disc.h"
#include "launcher/disc/tree_sink.h"
#include "launcher/disc/verify.h"
#include "support/disc_containers.h"
#include "support/iso_image.h"
#include "support/project.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using testing_support::extract;
using launcher::ImageFormat;
using testing_support::chdman;
using testing_support::cueSheet;
using testing_support::RawMode;
using testing_support::rawSectors;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

constexpr size_t kSector = 2048;

// One small disc for every case: a few files, one spanning many CHD hunks.
class Containers : public testing::Test {
protected:
    // Runs once before the suite's first test, and the tests then share the result. The shared ISO
    // must stay as built: a test that needs a file of its own to change or rename copies it first.
    // The second argument of randomBytes selects repeatable content, which lets a later test call
    // it again with the same pair and compare. Random bytes hardly compress and the zeros compress
    // very well, so a compressed container meets both kinds of data.
    static void SetUpTestSuite() {
        folder_ = new TempDir();
        const fs::path tree = *folder_ / "tree";
        writeFile(tree / "SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_909.09;1\r\n");
        writeFile(tree / "SLUS_909.09", testing_support::randomBytes(300000, 1));
        writeFile(tree / "DATA" / "BIG.BIN", testing_support::randomBytes(1500000, 2));
        writeFile(tree / "DATA" / "ZERO.BIN", std::string(200000, '\0'));
        testing_support::makeIsoFromTree(tree, *folder_ / "disc.iso");
        iso_ = new std::string(readFile(*folder_ / "disc.iso"));
    }
    // Runs after the suite's last test; iso() and isoPath() dereference these pointers and must
    // not be called before the set-up or after this point.
    static void TearDownTestSuite() {
        delete iso_;
        delete folder_;
    }
    static const std::string& iso() { return *iso_; }
    static fs::path isoPath() { return *folder_ / "disc.iso"; }
    static size_t sectors() { return iso_->size() / kSector; }

    // GoogleTest builds a new fixture object for each test, so this folder starts fresh every
    // time. Two tests can therefore make the same cases under the same folder names, although
    // copy_file refuses to overwrite an existing file.
    TempDir dir_;

private:
    static TempDir* folder_;
    static std::string* iso_;
};
TempDir* Containers::folder_ = nullptr;
std::string* Containers::iso_ = nullptr;

// Reads every sector from four threads at once, in runs of several lengths,
// and compares each with the plain ISO.
void expectSameSectors(launcher::DiscReader& reader, const std::string& iso) {
    // The comparisons below index into iso by sector, so a reader that claims more sectors would
    // lead them past its end. A failed ASSERT returns from this helper only; the calling test goes
    // on.
    ASSERT_EQ(reader.sectorCount(), iso.size() / kSector);
    const std::uint64_t count = reader.sectorCount();
    // Each thread writes to its own slot, so no lock is needed, and the slots are read only after
    // all threads have joined.
    std::vector<std::string> failures(4);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::uint32_t run = std::vector<std::uint32_t>{1, 7, 64, 300}[t];
            std::vector<unsigned char> buffer(std::size_t{run} * kSector);
            // Thread 0 reads single sectors from 0 and so covers the whole disc alone. The others
            // start at their own number, which keeps their runs off round boundaries: thread 3
            // reads sectors 3 to 302, then 303 to 602, and shortens the last run to what is left.
            for (std::uint64_t lba = t; lba < count; lba += run) {
                const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(run, count - lba));
                if (!reader.readSectors(lba, n, buffer.data())) {
                    failures[t] = "read failed at " + std::to_string(lba) + ": " + reader.error();
                    return;
                }
                if (std::memcmp(buffer.data(), iso.data() + lba * kSector, std::size_t{n} * kSector) != 0) {
                    failures[t] = "sectors differ from " + std::to_string(lba);
                    return;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::string& failure : failures) EXPECT_EQ(failure, "");
    // The sector just past the end must be refused, not answered with filler or with whatever the
    // container stores after the volume.
    unsigned char past[kSector];
    EXPECT_FALSE(reader.readSectors(count, 1, past));
}

// The name also becomes the case's folder, so it must be unique in the table and usable as a file
// name. The same format is expected from the path alone and from the opened reader.
struct Case {
    const char* name;
    ImageFormat format;
    // Makes the container in a folder from the ISO; returns the file a player would choose.
    std::function<fs::path(const fs::path& folder, const fs::path& iso, const std::string& bytes)> make;
};

// The mode that builds the sectors and the type written in the sheet have to agree. In a 2352-byte
// mode 1 sector the 2048 data bytes follow 12 sync and 4 header bytes and start at 16; mode 2 form
// 1 adds an 8-byte subheader, so they start at 24. A reader that mixed the two up would return
// bytes shifted by 8.
fs::path rawBinWithCue(const fs::path& folder, const std::string& bytes, RawMode mode, const char* type) {
    writeFile(folder / "Disc (Track 1).bin", rawSectors(bytes, mode));
    writeFile(folder / "Disc.cue", cueSheet("Disc (Track 1).bin", type));
    return folder / "Disc.cue";
}

const Case kCases[] = {
    {"cd_chd_from_iso", ImageFormat::chd,
     [](const fs::path& folder, const fs::path& iso, const std::string&) {
         // The single quotes keep a path with spaces together as one argument.
         chdman("createcd -i '" + iso.string() + "' -o '" + (folder / "disc.chd").string() + "'");
         return folder / "disc.chd";
     }},
    {"cd_chd_from_raw_mode2_track", ImageFormat::chd,
     [](const fs::path& folder, const fs::path&, const std::string& bytes) {
         // The raw track is given to chdman through its sheet, which tells it the sector type. The
         // CHD then holds whole raw sectors, and the reader has to pick the 2048 data bytes out of
         // each.
         const fs::path cue = rawBinWithCue(folder, bytes, RawMode::mode2_form1, "MODE2/2352");
         chdman("createcd -i '" + cue.string() + "' -o '" + (folder / "disc.chd").string() + "'");
         return folder / "disc.chd";
     }},
    {"hard_disk_chd_2048_hunks", ImageFormat::chd,
     [](const fs::path& folder, const fs::path& iso, const std::string&) {
         // A hunk size of 2048 puts exactly one sector in each hunk, so any longer run crosses
         // hunk borders.
         chdman("createhd -hs 2048 -i '" + iso.string() + "' -o '" + (folder / "disc.chd").string() + "'");
         return folder / "disc.chd";
     }},
    {"raw_chd_2048_units", ImageFormat::chd,
     [](const fs::path& folder, const fs::path& iso, const std::string&) {
         // With units of 2048 and hunks of 8192 bytes, each hunk holds four sectors, and a run may
         // begin or end inside one.
         chdman("createraw -us 2048 -hs 8192 -i '" + iso.string() + "' -o '" + (folder / "disc.chd").string() + "'");
         return folder / "disc.chd";
     }},
    {"cue_mode1_2048", ImageFormat::bin_cue,
     [](const fs::path& folder, const fs::path& iso, const std::string&) {
         fs::copy_file(iso, folder / "disc.bin");
         writeFile(folder / "disc.cue", cueSheet("disc.bin", "MODE1/2048"));
         return folder / "disc.cue";
     }},
    {"cue_mode1_2352", ImageFormat::bin_cue,
     [](const fs::path& folder, const fs::path&, const std::string& bytes) {
         return rawBinWithCue(folder, bytes, RawMode::mode1, "MODE1/2352");
     }},
    {"cue_mode2_2352", ImageFormat::bin_cue,
     [](const fs::path& folder, const fs::path&, const std::string& bytes) {
         return rawBinWithCue(folder, bytes, RawMode::mode2_form1, "MODE2/2352");
     }},
    {"cue_with_audio_tracks_after_the_data", ImageFormat::bin_cue,
     [](const fs::path& folder, const fs::path&, const std::string& bytes) {
         // The audio behind the data belongs to the file but not to the volume. The sheet starts
         // the first audio track at the ISO's sector count, and the reader's own count must stop
         // there.
         writeFile(folder / "disc.bin", rawSectors(bytes, RawMode::mode2_form1) + testing_support::audioFrames(2 * 400));
         writeFile(folder / "disc.cue", cueSheet("disc.bin", "MODE2/2352", 2, bytes.size() / kSector, 400));
         return folder / "disc.cue";
     }},
    {"cue_in_other_letter_case", ImageFormat::bin_cue,
     [](const fs::path& folder, const fs::path&, const std::string& bytes) {
         // The sheet asks for disc.bin while the disk holds Disc.BIN, and the track type is in
         // lower case too. Where file names are case-sensitive, a lookup by the exact name would
         // miss the file.
         writeFile(folder / "Disc.BIN", rawSectors(bytes, RawMode::mode2_form1));
         writeFile(folder / "disc.cue", cueSheet("disc.bin", "mode2/2352"));
         return folder / "disc.cue";
     }},
    // The volume starts at INDEX 00, in the pregap that the CHD keeps (PGTYPE:VMODE1).
    {"cd_chd_whose_volume_starts_in_its_pregap", ImageFormat::chd,
     [](const fs::path& folder, const fs::path&, const std::string& bytes) {
         // INDEX 01 at two seconds is frame 150, at 75 frames a second. Sectors 0 to 149 of the
         // ISO, among them the volume descriptor at 16, therefore lie in the pregap, and a reader
         // that started at INDEX 01 would miss them.
         writeFile(folder / "disc.bin", bytes);
         writeFile(folder / "disc.cue", "FILE \"disc.bin\" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 00 00:00:00\r\n"
                                        "    INDEX 01 00:02:00\r\n");
         chdman("createcd -i '" + (folder / "disc.cue").string() + "' -o '" + (folder / "disc.chd").string() + "'");
         return folder / "disc.chd";
     }},
    {"cue_with_a_byte_order_mark_and_lone_cr_line_ends", ImageFormat::bin_cue,
     [](const fs::path& folder, const fs::path&, const std::string& bytes) {
         writeFile(folder / "disc.bin", rawSectors(bytes, RawMode::mode2_form1));
         std::string cue = cueSheet("disc.bin", "MODE2/2352");
         // Removes the line feed of each pair and keeps the carriage return, so that "A\r\nB\r\n"
         // becomes "A\rB\r". The search can go on from the same position because the pair there is
         // gone.
         for (size_t at = cue.find("\r\n"); at != std::string::npos; at = cue.find("\r\n", at)) cue.erase(at + 1, 1);
         writeFile(folder / "disc.cue", "\xEF\xBB\xBF" + cue);
         return folder / "disc.cue";
     }},
    {"raw_mode2_bin_alone", ImageFormat::raw_bin,
     [](const fs::path& folder, const fs::path&, const std::string& bytes) {
         // No sheet names the sector type here, so the reader has to work out from the file itself
         // that it holds raw sectors and where their data starts.
         writeFile(folder / "disc.bin", rawSectors(bytes, RawMode::mode2_form1));
         return folder / "disc.bin";
     }},
    {"raw_mode1_image_alone", ImageFormat::raw_bin,
     [](const fs::path& folder, const fs::path&, const std::string& bytes) {
         writeFile(folder / "disc.img", rawSectors(bytes, RawMode::mode1));
         return folder / "disc.img";
     }},
};

TEST_F(Containers, EveryLogicalSectorIsTheIsosSector) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir_ / c.name;
        fs::create_directories(folder);
        const fs::path chosen = c.make(folder, isoPath(), iso());
        EXPECT_EQ(launcher::containerFormat(chosen.string()), c.format);
        std::optional<launcher::OpenedDisc> opened = launcher::openContainer(chosen.string());
        // An empty optional means that the file is no container at all; a null reader means that
        // it is one but could not be opened, with the reason in error. The two are asserted apart
        // so that a failure shows which it was.
        ASSERT_TRUE(opened.has_value());
        ASSERT_TRUE(opened->reader) << opened->error;
        EXPECT_EQ(opened->reader->format(), c.format);
        expectSameSectors(*opened->reader, iso());
    }
}

TEST_F(Containers, APlainIsoIsNoneOfThem) {
    EXPECT_FALSE(launcher::containerFormat(isoPath().string()).has_value());
    // The ISO's bytes under a .bin name must still count as a plain ISO, so the extension alone
    // cannot decide.
    fs::copy_file(isoPath(), dir_ / "renamed.bin");
    EXPECT_FALSE(launcher::containerFormat((dir_ / "renamed.bin").string()).has_value());
}

// A loop device over a copy of the ISO plays the disc in a drive (read by the
// plain file reader); only root can make one.
class LoopDevice {
public:
    // The path stays empty when the user is not root or losetup fails, and the tests take an empty
    // path as the sign to skip.
    explicit LoopDevice(const fs::path& image) {
        if (::geteuid() != 0) return;
        const std::string out = image.string() + ".loop";
        // std::system returns only a status, so the device name that losetup prints is sent to a
        // file beside the image and read back.
        if (std::system(("losetup --find --show '" + image.string() + "' >'" + out + "' 2>/dev/null").c_str()) != 0)
            return;
        device_ = readFile(out);
        // Cuts the trailing line feed: in "/dev/loop0\n" the last other character is at 9, so
        // everything from 10 on goes. If nothing was printed, npos + 1 wraps to 0 and the string
        // ends up empty.
        device_.erase(device_.find_last_not_of('\n') + 1);
    }
    // Detaches the device, so an object of this class must not be copied: both copies would detach
    // the same path. As a local of the test it is destroyed before the fixture's folder.
    ~LoopDevice() {
        if (!device_.empty()) std::system(("losetup -d " + device_).c_str());
    }
    const std::string& path() const { return device_; }

private:
    std::string device_;
};

TEST_F(Containers, ABlockDeviceIsReadAsItsSectors) {
    fs::copy_file(isoPath(), dir_ / "drive.iso");
    LoopDevice loop(dir_ / "drive.iso");
    if (loop.path().empty()) GTEST_SKIP() << "no loop device here (it needs root)";
    EXPECT_FALSE(launcher::containerFormat(loop.path()).has_value());
    // openDisc is used because a drive is not a container, as the check above shows. On Linux a
    // block device has a file size of 0 in stat, so the sector count has to come from another
    // source. The reader is declared after the loop device and is therefore destroyed before it is
    // detached.
    launcher::OpenedDisc opened = launcher::openDisc(loop.path());
    ASSERT_TRUE(opened.reader) << opened.error;
    EXPECT_EQ(opened.reader->format(), ImageFormat::device);
    EXPECT_GE(opened.reader->plainFile().fd, 0);
    expectSameSectors(*opened.reader, iso());
}

// The disc in a drive is extracted, stamped by its volume and size, verified
// and repaired like an image file.
TEST_F(Containers, TheDiscInADriveIsExtractedVerifiedAndRepaired) {
    fs::copy_file(isoPath(), dir_ / "drive.iso");
    LoopDevice loop(dir_ / "drive.iso");
    if (loop.path().empty()) GTEST_SKIP() << "no loop device here (it needs root)";
    auto app = testing_support::startApp(dir_ / "project");
    app->settings.iso = loop.path();
    std::atomic<double> progress{0.0};
    ASSERT_EQ(launcher::extractDisc(loop.path(), app->discDir(), progress), "");
    const fs::path disc = app->discDir();
    const std::string stamp = launcher::isoStamp(loop.path());
    // rfind with position 0 succeeds only at the very start, which makes this a prefix test: the
    // size in bytes, a space and "volume:". What follows is left open and shown on failure.
    EXPECT_EQ(stamp.rfind(std::to_string(iso().size()) + " volume:", 0), 0u) << stamp;
    EXPECT_EQ(readFile(disc / ".extracted"), stamp + "\n");
    EXPECT_TRUE(app->discReady());
    // Comparing inside EXPECT_TRUE keeps 1.5 MB of binary data out of the failure message.
    EXPECT_TRUE(readFile(disc / "DATA" / "BIG.BIN") == testing_support::randomBytes(1500000, 2));

    // Seven bytes replace 1,500,000. The check must name this one file and no other, and the
    // repair then works from that result, with the drive as its source.
    writeFile(disc / "DATA" / "BIG.BIN", "damaged");
    const launcher::Verification found = launcher::verifyDisc(disc.string(), progress);
    EXPECT_EQ(found.changed, std::vector<std::string>{"DATA/BIG.BIN"});
    const launcher::Verification repaired = launcher::repairDisc(loop.path(), disc.string(), found, progress);
    EXPECT_TRUE(repaired.good()) << repaired.repair_error;
}

}  // namespace

namespace {

// The first read error over the whole disc, or the error of opening it.
std::string firstFailure(const fs::path& chosen) {
    std::optional<launcher::OpenedDisc> opened = launcher::openContainer(chosen.string());
    if (!opened) return "not a container";
    if (!opened->reader) return opened->error;
    std::vector<unsigned char> buffer(64 * kSector);
    // Some damage shows only when the bad part is read, so the whole disc is walked in steps of 64
    // sectors, 128 KiB at a time. An empty return means that it opened and that every sector could
    // be read.
    for (std::uint64_t lba = 0; lba < opened->reader->sectorCount(); lba += 64) {
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(64, opened->reader->sectorCount() - lba));
        if (!opened->reader->readSectors(lba, n, buffer.data())) return opened->reader->error();
    }
    return "";
}

void patch(const fs::path& file, size_t offset, const std::string& bytes) {
    std::string data = readFile(file);
    // Replaces as many bytes as it puts in, so the file keeps its length and all later offsets
    // stay put. This holds only while the patch ends within the file.
    data.replace(offset, bytes.size(), bytes);
    writeFile(file, data);
}

// The message is the expected beginning, not always the full text: a block number or an absolute
// path that changes from run to run is left off.
struct BadCase {
    const char* name;
    std::function<fs::path(const fs::path& folder, const fs::path& iso, const std::string& bytes)> make;
    std::string message;
};

fs::path cdChd(const fs::path& folder, const fs::path& iso) {
    chdman("createcd -i '" + iso.string() + "' -o '" + (folder / "disc.chd").string() + "'");
    return folder / "disc.chd";
}

const BadCase kBadCases[] = {
    {"chd_cut_short",
     [](const fs::path& folder, const fs::path& iso, const std::string&) {
         const fs::path chd = cdChd(folder, iso);
         fs::resize_file(chd, fs::file_size(chd) / 2);
         return chd;
     },
     "O arquivo CHD est\u00e1 incompleto"},
    {"chd_hunk_that_fails_its_checksum",
     [](const fs::path& folder, const fs::path& iso, const std::string&) {
         const fs::path chd = cdChd(folder, iso);
         // Past the header, in the compressed hunks; the map and metadata sit at the end.
         patch(chd, 4096, std::string(64, '\x5A'));
         return chd;
     },
     "O CHD est\u00e1 danificado: o bloco "},
    {"chd_of_an_unknown_codec",
     [](const fs::path& folder, const fs::path& iso, const std::string&) {
         const fs::path chd = cdChd(folder, iso);
         // The header's list of codecs starts at byte 16 with a four-letter tag. Overwriting the
         // first one gives a file that is otherwise intact, and the message must quote the tag.
         patch(chd, 16, "qoiz");
         return chd;
     },
     "O CHD usa uma compress\u00e3o n\u00e3o suportada (qoiz)"},
    {"chd_of_an_old_version",
     [](const fs::path& folder, const fs::path& iso, const std::string&) {
         const fs::path chd = cdChd(folder, iso);
         // The version is a big-endian 32-bit number at byte 12. The length 4 has to be given,
         // because a string built from the literal alone would end at its first zero byte.
         patch(chd, 12, std::string("\0\0\0\3", 4));
         return chd;
     },
     "Vers\u00e3o de CHD n\u00e3o suportada (v3)"},
    {"cue_pointing_outside_its_folder",
     [](const fs::path& folder, const fs::path& iso, const std::string&) {
         // The bin really exists one folder up and is a good image, so the refusal can come only
         // from the path leaving the sheet's folder, not from a missing file.
         fs::create_directories(folder / "sheets");
         fs::copy_file(iso, folder / "disc.bin");
         writeFile(folder / "sheets" / "disc.cue", cueSheet("../disc.bin", "MODE1/2048"));
         return folder / "sheets" / "disc.cue";
     },
     "A folha CUE aponta para fora da sua pasta: ../disc.bin"},
    {"cue_pointing_at_an_absolute_path",
     [](const fs::path& folder, const fs::path& iso, const std::string&) {
         writeFile(folder / "disc.cue", cueSheet(iso.string(), "MODE1/2048"));
         return folder / "disc.cue";
     },
     "A folha CUE aponta para fora da sua pasta: "},
    {"cue_pointing_at_a_missing_file",
     [](const fs::path& folder, const fs::path&, const std::string&) {
         writeFile(folder / "disc.cue", cueSheet("Disc (Track 1).bin", "MODE2/2352"));
         return folder / "disc.cue";
     },
     "A folha CUE aponta para um arquivo que n\u00e3o existe: Disc (Track 1).bin"},
    {"cue_of_audio_only",
     [](const fs::path& folder, const fs::path&, const std::string&) {
         writeFile(folder / "music.bin", testing_support::audioFrames(300));
         writeFile(folder / "music.cue", "FILE \"music.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n");
         return folder / "music.cue";
     },
     "A folha CUE n\u00e3o tem uma trilha de dados"},
    {"cue_saying_raw_sectors_over_a_2048_byte_bin",
     [](const fs::path& folder, const fs::path& iso, const std::string&) {
         fs::copy_file(iso, folder / "disc.bin");
         writeFile(folder / "disc.cue", cueSheet("disc.bin", "MODE2/2352"));
         return folder / "disc.cue";
     },
     "O arquivo disc.bin n\u00e3o tem setores de 2048 nem de 2352 bytes"},
    {"bin_of_neither_sector_size",
     [](const fs::path& folder, const fs::path&, const std::string& bytes) {
         // 40 * 2048 + 700 is 82,620 bytes, which leaves 700 over when divided by 2048 and 300
         // when divided by 2352, so neither sector size fits.
         writeFile(folder / "disc.bin", bytes.substr(0, 40 * kSector + 700));
         return folder / "disc.bin";
     },
     "O arquivo disc.bin n\u00e3o tem setores de 2048 nem de 2352 bytes"},
    {"raw_bin_cut_mid_sector",
     [](const fs::path& folder, const fs::path&, const std::string& bytes) {
         // 2352 * 40 + 100 is 94,180 bytes: 100 are left over with 2352-byte sectors and 2,020
         // with 2048-byte ones.
         writeFile(folder / "disc.bin", rawSectors(bytes, RawMode::mode2_form1).substr(0, 2352 * 40 + 100));
         return folder / "disc.bin";
     },
     "O arquivo disc.bin n\u00e3o tem setores de 2048 nem de 2352 bytes"},
};

TEST_F(Containers, ABadContainerSaysWhatIsWrong) {
    for (const BadCase& c : kBadCases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir_ / c.name;
        fs::create_directories(folder);
        const std::string failure = firstFailure(c.make(folder, isoPath(), iso()));
        // Position 0 makes this a prefix test. An empty failure, which means that the container
        // was read to its end without error, fails here as well.
        EXPECT_EQ(failure.rfind(c.message, 0), 0u) << failure;
    }
}

// A cue sheet's text: the parts that matter are read, the rest is skipped.
TEST(CueSheet, ReadsFilesTracksAndIndexes) {
    launcher::CueSheet sheet;
    ASSERT_TRUE(launcher::parseCueSheet("REM GENRE Game\r\nCATALOG 0000000000000\nFILE \"Game (Track 1).bin\" BINARY\n"
                                        "  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                        "FILE \"Game (Track 2).bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n"
                                        "    INDEX 01 00:02:00\n",
                                        sheet));
    ASSERT_EQ(sheet.files.size(), 2u);
    EXPECT_EQ(sheet.files[0], "Game (Track 1).bin");
    ASSERT_EQ(sheet.tracks.size(), 2u);
    // Tracks refer to their file by its zero-based place in files. Index times become frames at 75
    // a second, so 00:02:00 is 150.
    EXPECT_EQ(sheet.tracks[1].file, 1u);
    EXPECT_EQ(sheet.tracks[1].index0, 0);
    EXPECT_EQ(sheet.tracks[1].index1, 150);
    // In order: no text at all, a track before any FILE line, a track without INDEX 01, a seconds
    // value above 59, and a file name whose quote is never closed.
    for (const char* broken : {"", "TRACK 01 MODE1/2048\n INDEX 01 00:00:00\n", "FILE \"a.bin\" BINARY\n TRACK 01 MODE1/2048\n",
                               "FILE \"a.bin\" BINARY\n TRACK 01 MODE1/2048\n INDEX 01 00:61:00\n", "FILE \"a.bin BINARY\n"})
        EXPECT_FALSE(launcher::parseCueSheet(broken, sheet)) << broken;
}

}  // namespace

namespace {

// Every file of a tree, by relative path, with its bytes; the stamp left out.
std::map<std::string, std::string> treeOf(const fs::path& disc) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(disc)) {
        const std::string relative = fs::relative(entry.path(), disc).string();
        if (relative == ".extracted") continue;
        tree[relative] = entry.is_regular_file() ? readFile(entry.path()) : std::string("<folder>");
    }
    return tree;
}

// The tree an extraction keeps in memory, as treeOf shows one on disk.
std::map<std::string, std::string> treeOf(const launcher::MemoryTree& memory) {
    std::map<std::string, std::string> tree(memory.files.begin(), memory.files.end());
    tree.erase(".extracted");
    for (const std::string& folder : memory.folders) tree[folder] = "<folder>";
    return tree;
}

// Extracting a container gives the plain ISO's tree, byte for byte, with
// .layout, .meta.bin and .checksums, on disk and in memory alike; the check
// names the container and the disc's own size; the stamp is the chosen file's.
TEST_F(Containers, EachExtractsAsThePlainIso) {
    ASSERT_EQ(extract(isoPath(), dir_ / "iso-disc"), "");
    const std::map<std::string, std::string> expected = treeOf(dir_ / "iso-disc");
    // Without this check, an extraction that wrote none of the three files would still match,
    // since both sides would lack them.
    ASSERT_TRUE(expected.count(".layout") && expected.count(".meta.bin") && expected.count(".checksums"));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir_ / c.name;
        fs::create_directories(folder);
        const fs::path chosen = c.make(folder, isoPath(), iso());
        const launcher::IsoInfo info = launcher::inspectImage(chosen.string());
        EXPECT_TRUE(info.valid) << info.message;
        // The size must be that of the volume inside, not of the chosen file: a cue sheet has only
        // a few lines, and a raw bin is larger than its ISO.
        EXPECT_EQ(info.size, iso().size());
        EXPECT_NE(info.message.find(launcher::formatName(c.format)), std::string::npos) << info.message;
        const fs::path disc = folder / "disc";
        ASSERT_EQ(extract(chosen, disc), "");
        EXPECT_TRUE(treeOf(disc) == expected);
        EXPECT_EQ(readFile(disc / ".extracted"), launcher::isoStamp(chosen.string()) + "\n");
        launcher::MemoryTree memory;
        std::atomic<double> memory_progress{0.0};
        ASSERT_EQ(launcher::extractToMemory(chosen.string(), memory, memory_progress), "");
        EXPECT_TRUE(treeOf(memory) == expected);
        // treeOf drops the stamp from both trees, so the one in memory is checked by itself.
        EXPECT_EQ(memory.files[".extracted"], launcher::isoStamp(chosen.string()) + "\n");
        std::atomic<double> progress{0.0};
        EXPECT_TRUE(launcher::verifyDisc(disc.string(), progress).good());
    }
}

// A bad container stops the run with its own message before the old tree is touched.
TEST_F(Containers, ABadContainerLeavesTheOldTree) {
    const fs::path disc = dir_ / "disc";
    // This good extraction is the old tree. Each case below aims at the same folder, so a case
    // that changed anything shows up in the comparison right after it.
    ASSERT_EQ(extract(isoPath(), disc), "");
    const std::map<std::string, std::string> before = treeOf(disc);
    const std::string stamp = readFile(disc / ".extracted");
    for (const BadCase& c : kBadCases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir_ / c.name;
        fs::create_directories(folder);
        const std::string error = extract(c.make(folder, isoPath(), iso()), disc);
        // The message may stand anywhere in the error here, while the test on the reader wants it
        // at the start.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_TRUE(treeOf(disc) == before);
        EXPECT_EQ(readFile(disc / ".extracted"), stamp);
        // An extraction that stops must not leave its working folder beside the target either.
        EXPECT_FALSE(fs::exists(dir_ / "disc.partial"));
    }
}

}  // namespace
