/*
 * Extracts disc images into a folder and compares the files on disk, the .layout map and .meta.bin
 * with what the image holds. Small images are built record by record with IsoWriter, and one real
 * image from xorriso is shared by the XorrisoImage tests. An extraction gives back its error text,
 * and an empty string means success. parseLayout turns .layout into a LayoutFile, which
 * expectImageRebuilds combines with .meta.bin to recreate the image's sectors. The ExtractionModel
 * tests go through launcher::App instead, where a worker thread does the extraction and extracting
 * turns false once the result can be read.
 */
#include "launcher/app.h"
#include "support/child.h"
#include "support/hung_folder.h"
#include "support/iso_image.h"
#include "support/project.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using testing_support::extract;
using testing_support::IsoWriter;
using testing_support::randomBytes;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Compared whole, not by prefix. The same text answers a wrong descriptor type, an image too short
// for its descriptor, plain text, a path that does not exist and an image whose read ends in an
// error.
const std::string kNotIso = "A ISO n\u00e3o \u00e9 uma imagem ISO 9660";
// The answer when the root directory's extent does not lie wholly inside the image.
const std::string kDirectoryFailed = "Falha ao ler um diret\u00f3rio da ISO";

// .layout in memory. Files and runs keep the order of their lines, which the tests rely on when
// they index files[63] or walk the runs upwards.
struct LayoutFile {
    std::uint64_t sectors = 0;
    // One F line: lba counts sectors of 2048 bytes, size counts bytes. Two entries may carry the
    // same path, since a name listed twice on the disc keeps both lines.
    struct File {
        std::uint64_t lba, size;
        std::string path;
    };
    // One M line: first and count are sectors of the image, offset is a byte position in
    // .meta.bin. "M 16 3 4096" says that sectors 16 to 18 are stored from byte 4096 on.
    struct Run {
        std::uint64_t first, count, offset;
    };
    std::vector<File> files;
    std::vector<Run> runs;
};

// Reads the header and then one record per line. The checks are EXPECT because ASSERT cannot be
// used in a function that returns a value, so a bad line is reported and parsing goes on.
LayoutFile parseLayout(const fs::path& disc) {
    LayoutFile layout;
    std::istringstream in(readFile(disc / ".layout"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.rfind("PS2XDISC 1 ", 0), 0u) << line;
    // "PS2XDISC 1 " is 11 characters long, so "PS2XDISC 1 40" leaves "40", the number of sectors.
    layout.sectors = std::stoull(line.substr(11));
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "F") {
            LayoutFile::File f{};
            fields >> f.lba >> f.size;
            // After the size is read, tellg stands on the space before the path, and the 1 steps
            // over it. In "F 25 4 DIR/NAME" it stands at 6 and the path starts at 7.
            f.path = line.substr(static_cast<size_t>(fields.tellg()) + 1);  // the rest, spaces included
            layout.files.push_back(f);
        } else {
            EXPECT_EQ(kind, "M") << line;
            LayoutFile::Run r{};
            fields >> r.first >> r.count >> r.offset;
            layout.runs.push_back(r);
        }
    }
    return layout;
}

// Puts the image back together from the extracted files, .layout and .meta.bin,
// and checks that every non-zero sector of the original comes back, file tails
// past the file's size excepted.
void expectImageRebuilds(const fs::path& image, const fs::path& disc) {
    const std::string original = readFile(image);
    const LayoutFile layout = parseLayout(disc);
    // The division drops a partial sector at the end, as the header does: 36 sectors and 100 bytes
    // count as 36. It is an ASSERT because the buffers below are sized by this number.
    ASSERT_EQ(layout.sectors, original.size() / 2048);
    const size_t end = layout.sectors * 2048;
    // Starts out as zeros, so a sector that neither a file nor a run fills reads back as zero.
    std::string rebuilt(end, '\0');
    // One flag per byte of the image, set for the bytes between a file's end and the end of its
    // last sector. They are in neither the file nor .meta.bin, so they cannot be compared.
    std::vector<bool> tail(end, false);
    for (const auto& f : layout.files) {
        std::string data = readFile(disc / f.path);
        const size_t at = f.lba * 2048;
        // An empty file may name an extent past the image's end, where std::string::replace would
        // throw.
        if (at >= end) continue;
        // Both lengths are clipped to the image's end, so the text replaced and the text put in
        // are equally long and rebuilt keeps its size.
        rebuilt.replace(at, std::min(data.size(), end - at), data.substr(0, end - at));
        // A file of 3000 bytes takes two sectors, (3000 + 2047) / 2048 * 2048 = 4096, so its last
        // 1096 bytes are marked as tail.
        for (size_t b = at + f.size; b < std::min(end, at + (f.size + 2047) / 2048 * 2048); ++b) tail[b] = true;
    }
    const std::string meta = readFile(disc / ".meta.bin");
    // The runs must be packed in .meta.bin in order and without gaps: each offset equals the bytes
    // of the runs before it.
    std::uint64_t expected_offset = 0, previous_end = 0;
    for (const auto& r : layout.runs) {
        EXPECT_EQ(r.offset, expected_offset);
        EXPECT_GE(r.first, previous_end) << "runs ascend and do not touch";
        EXPECT_GT(r.count, 0u);
        rebuilt.replace(r.first * 2048, r.count * 2048, meta.substr(r.offset, r.count * 2048));
        expected_offset += r.count * 2048;
        previous_end = r.first + r.count;
    }
    // Nothing may follow the last run's bytes in .meta.bin.
    EXPECT_EQ(meta.size(), expected_offset);
    size_t mismatched = 0;
    for (size_t s = 0; s < layout.sectors; ++s) {
        std::string_view want(original.data() + s * 2048, 2048);
        // Zero sectors are not stored as metadata, so only sectors with some content have to be
        // found again.
        if (want.find_first_not_of('\0') == std::string_view::npos) continue;
        for (size_t b = s * 2048; b < (s + 1) * 2048; ++b)
            if (!tail[b] && original[b] != rebuilt[b]) {
                ++mismatched;
                break;
            }
    }
    EXPECT_EQ(mismatched, 0u) << "sectors that do not come back";
}

// Lists paths relative to root, with "/" after folders, so an empty folder counts and a file
// cannot pass for a folder of the same name.
std::set<std::string> treeOf(const fs::path& root) {
    std::set<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string name = e.path().filename().string();
        // The launcher's own control files are left out at every depth, so that the tree can be
        // compared with one from an extractor that does not write them.
        if (name == ".layout" || name == ".meta.bin" || name == ".extracted" || name == ".checksums") continue;
        std::string rel = fs::relative(e.path(), root).string();
        entries.insert(rel + (e.is_directory() ? "/" : ""));
    }
    return entries;
}

// One real disc image for the whole suite, made by xorriso.
class XorrisoImage : public ::testing::Test {
protected:
    // Runs once before the suite's first test. dir_ has to be set before image() is called,
    // because image() builds its path from it.
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        fs::path tree = *dir_ / "tree";
        writeFile(tree / "SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_909.09;1\r\nVER = 1.00\r\n");
        writeFile(tree / "SLUS_909.09", randomBytes(300000, 1));
        // 9 MiB fill 4608 sectors exactly and the other 123 bytes begin one more, so the file also
        // has a tail that the sector map leaves out.
        writeFile(tree / "DATA" / "BIG.BIN", randomBytes(9 * 1024 * 1024 + 123, 2));  // more than one chunk
        writeFile(tree / "DATA" / "SUB" / "DEEP" / "NAME.TXT", "deep\n");
        writeFile(tree / "DATA" / "EMPTY.BIN", "");
        // Comes out as README: the image holds the name in upper case and the extraction drops the
        // trailing dot.
        writeFile(tree / "readme.", "trailing dot\n");
        // Exactly one sector, so this file has no tail.
        writeFile(tree / "2048.BIN", std::string(2048, 'b'));
        fs::create_directories(tree / "MOVIES");
        testing_support::makeIsoFromTree(tree, image());
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static fs::path image() { return *dir_ / "disc.iso"; }
    static TempDir* dir_;
    // Not static: gtest builds a new fixture object for each test, so the tests share the image
    // but not the folder they extract into.
    TempDir out;
};
TempDir* XorrisoImage::dir_ = nullptr;

TEST_F(XorrisoImage, TreeMatchesAnIndependentExtractor) {
    ASSERT_EQ(extract(image(), out / "disc"), "");
    // With Rock Ridge and Joliet turned off, bsdtar reads the plain ISO 9660 names, the ones the
    // extraction is expected to use.
    testing_support::run("mkdir -p '" + (out / "ref").string() + "' && bsdtar -xf '" + image().string() + "' -C '" +
                         (out / "ref").string() + "' --options '!rockridge,!joliet'");
    std::set<std::string> ours = treeOf(out / "disc"), theirs = treeOf(out / "ref");
    EXPECT_EQ(ours, theirs);
    // These names are checked one by one because two empty or equally incomplete sets would also
    // compare equal.
    EXPECT_TRUE(ours.count("DATA/SUB/DEEP/NAME.TXT"));
    EXPECT_TRUE(ours.count("README"));
    EXPECT_TRUE(ours.count("MOVIES/"));
    for (const std::string& rel : theirs)
        if (rel.back() != '/') {
            EXPECT_EQ(readFile(out / "disc" / rel), readFile(out / "ref" / rel)) << rel;
        }
}

TEST_F(XorrisoImage, SectorMapGivesBackTheImage) {
    ASSERT_EQ(extract(image(), out / "disc"), "");
    expectImageRebuilds(image(), out / "disc");
    LayoutFile layout = parseLayout(out / "disc");
    auto empty = std::find_if(layout.files.begin(), layout.files.end(),
                              [](const auto& f) { return f.path == "DATA/EMPTY.BIN"; });
    ASSERT_NE(empty, layout.files.end());
    EXPECT_EQ(empty->size, 0u);
    ASSERT_FALSE(layout.runs.empty());
    // The primary volume descriptor is in sector 16 and belongs to no file. The first run may
    // start earlier if the system area before it is not all zeros.
    EXPECT_LE(layout.runs.front().first, 16u) << "the volume descriptors are metadata";
}

TEST_F(XorrisoImage, StampIsWrittenLast) {
    ASSERT_EQ(extract(image(), out / "disc"), "");
    EXPECT_EQ(readFile(out / "disc" / ".extracted"), launcher::isoStamp(image().string()) + "\n");
    auto stamped = fs::last_write_time(out / "disc" / ".extracted");
    // Equal times are accepted, since files written close together can get the same timestamp.
    for (const char* other : {".layout", ".meta.bin", "DATA/BIG.BIN"})
        EXPECT_LE(fs::last_write_time(out / "disc" / other), stamped) << other;
}

TEST_F(XorrisoImage, ARunStartsFromAnEmptyDiscFolder) {
    writeFile(out / "disc" / "STALE.BIN", "old");
    // DATA is also a folder of the image, so this shows that old contents go even where the folder
    // itself comes back.
    writeFile(out / "disc" / "DATA" / "OLD" / "X", "old");
    ASSERT_EQ(extract(image(), out / "disc"), "");
    EXPECT_FALSE(fs::exists(out / "disc" / "STALE.BIN"));
    EXPECT_FALSE(fs::exists(out / "disc" / "DATA" / "OLD"));
}

TEST_F(XorrisoImage, TruncatedImageFailsWithoutStamp) {
    std::string bytes = readFile(image());
    // The descriptor still declares the full volume. Which file loses its sectors depends on where
    // xorriso placed it, so only the start of the message is compared.
    writeFile(out / "cut.iso", bytes.substr(0, bytes.size() - 4 * 1024 * 1024));
    std::string error = extract(out / "cut.iso", out / "disc");
    EXPECT_EQ(error.rfind("Falha ao ler ", 0), 0u) << error;
    EXPECT_FALSE(fs::exists(out / "disc" / ".extracted"));
}

// Runs the extraction in a child whose files may not grow past limit bytes.
std::string extractWithFileSizeLimit(const fs::path& image, const fs::path& disc, rlim_t limit) {
    // A lowered hard limit cannot be raised again without privileges, and it holds for the whole
    // process, so it is set in a child that ends with the extraction.
    return testing_support::runInChild([&] {
               // By default SIGXFSZ ends the process at the limit. Ignored, it lets the write fail
               // with EFBIG, which the extraction can report.
               signal(SIGXFSZ, SIG_IGN);
               rlimit r{limit, limit};
               setrlimit(RLIMIT_FSIZE, &r);
               return extract(image, disc);
           })
        .output;
}

TEST_F(XorrisoImage, FullDiskIsAnErrorNotASuccess) {
    // With 1 MiB per file, the 300000 bytes of SLUS_909.09 still fit and BIG.BIN does not, so the
    // message names that file.
    EXPECT_EQ(extractWithFileSizeLimit(image(), out / "disc", 1024 * 1024),
              "Falha ao gravar DATA/BIG.BIN: arquivo grande demais para este disco");
    EXPECT_FALSE(fs::exists(out / "disc"));
    EXPECT_EQ(treeOf(out.path()), std::set<std::string>{}) << "the half-written tree is removed";
}

TEST(DiscExtract, NamesVersionsAndEmptyFiles) {
    TempDir tmp;
    IsoWriter iso(40);
    iso.descriptor(18, 2048);
    iso.selfAndParent(18, 2048, 18);
    iso.record(18, "FILE.BIN;1", 20, 5, false);
    iso.record(18, "README.;1", 21, 6, false);
    // Without their versions both names are DUP.TXT. Both records stay in .layout, but the disk
    // holds one file with the second one's bytes.
    iso.record(18, "DUP.TXT;1", 22, 5, false);
    iso.record(18, "DUP.TXT;2", 23, 6, false);
    iso.record(18, "lower.txt;1", 24, 2, false);
    iso.record(18, "ZERO;1", 0, 0, false);
    iso.record(18, "FAR;1", 1u << 25, 0, false);  // empty: its extent, far past the disc's end, is never read
    iso.record(18, "DIR", 19, 2048, true);
    iso.selfAndParent(19, 2048, 18);
    iso.record(19, "NAME", 25, 4, false);
    for (auto [lba, text] : {std::pair{20u, "hello"}, {21u, "readme"}, {22u, "first"}, {23u, "second"},
                             {24u, "lo"}, {25u, "name"}})
        iso.put(lba, text);
    iso.save(tmp / "names.iso");

    ASSERT_EQ(extract(tmp / "names.iso", tmp / "disc"), "");
    EXPECT_EQ(readFile(tmp / "disc" / "FILE.BIN"), "hello");
    EXPECT_EQ(readFile(tmp / "disc" / "README"), "readme");
    EXPECT_EQ(readFile(tmp / "disc" / "DUP.TXT"), "second");  // the later record wins on disk
    EXPECT_EQ(readFile(tmp / "disc" / "lower.txt"), "lo");
    EXPECT_EQ(readFile(tmp / "disc" / "DIR" / "NAME"), "name");
    EXPECT_TRUE(fs::is_regular_file(tmp / "disc" / "ZERO"));
    EXPECT_EQ(fs::file_size(tmp / "disc" / "ZERO"), 0u);
    EXPECT_EQ(fs::file_size(tmp / "disc" / "FAR"), 0u);
    // Sectors 16 to 19 are one run: the descriptors, the root at 18 and DIR at 19. Sectors 20 to
    // 25 belong to files, and the rest are zero and not mentioned.
    EXPECT_EQ(readFile(tmp / "disc" / ".layout"),
              "PS2XDISC 1 40\n"
              "F 20 5 FILE.BIN\nF 21 6 README\nF 22 5 DUP.TXT\nF 23 6 DUP.TXT\nF 24 2 lower.txt\nF 0 0 ZERO\nF 33554432 0 FAR\n"
              "F 25 4 DIR/NAME\n"
              "M 16 4 0\n");
}

// A folder of 65 files, more than one worker's batch, whose last two names
// differ only in their version and fall into different batches.
fs::path writeCrowdedImage(const fs::path& folder) {
    IsoWriter iso(90);
    iso.descriptor(18, 4096);
    iso.selfAndParent(18, 4096, 18);
    // The files lie in sectors 20 to 82, one each, with sizes from 1000 to 1062 and bytes seeded
    // by i, so a mix-up between workers changes the content.
    for (unsigned i = 0; i < 63; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "F%02u;1", i);  // 38-byte records: 52 fill the first sector
        iso.record(18, id, 20 + i, 1000 + i, false);
        iso.put(20 + i, randomBytes(1000 + i, i));
        // Self and parent take 34 bytes each and 52 records take 1976, 2044 together. Four zero
        // bytes complete the sector, and the next record starts the second one.
        if (i == 51) iso.rawRecord(18, std::vector<std::uint8_t>(4, 0));  // records never span sectors
    }
    iso.record(18, "DUP.TXT;1", 83, 5, false);
    iso.record(18, "DUP.TXT;2", 84, 6, false);
    iso.put(83, "first");
    iso.put(84, "second");
    iso.save(folder / "crowded.iso");
    return folder / "crowded.iso";
}

// Extracts with a watcher that sees every published fraction it can.
std::string extractWatchingProgress(const fs::path& image, const fs::path& disc, std::vector<double>& seen) {
    std::atomic<double> progress{0.0};
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        for (bool last = false; !last;) {
            // done is read before progress. When it is already true, the sample below comes after
            // the extraction's end, so the final fraction is not missed.
            last = done;
            if (const double now = progress; seen.empty() || now != seen.back()) seen.push_back(now);
            std::this_thread::yield();
        }
    });
    std::string error = launcher::extractDisc(image.string(), disc.string(), progress);
    done = true;
    watcher.join();
    return error;
}

TEST(DiscExtract, WorkersLeaveTheTreeAsIfFilesWereWrittenInOrder) {
    TempDir tmp;
    const fs::path image = writeCrowdedImage(tmp.path());
    // From the same filesystem the kernel copies; from another one the bytes go through the buffer.
    std::vector<fs::path> images{image};
    // Declared outside the if so that the second folder lasts until both extractions are done.
    std::optional<TempDir> elsewhere;
    if (struct stat shm {}, here{}; stat("/dev/shm", &shm) == 0 && stat(tmp.path().c_str(), &here) == 0 &&
                                    shm.st_dev != here.st_dev) {
        elsewhere.emplace("/dev/shm");
        fs::copy_file(image, *elsewhere / "crowded.iso");
        images.push_back(*elsewhere / "crowded.iso");
    }
    for (const fs::path& from : images) {
        SCOPED_TRACE(from.string());
        // from is a reference into images, so its distance from the start is its index: disc0 for
        // the first image, disc1 for the second.
        const fs::path disc = tmp / ("disc" + std::to_string(&from - images.data()));
        std::vector<double> seen;
        ASSERT_EQ(extractWatchingProgress(from, disc, seen), "");
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "the fraction only rises";
        EXPECT_EQ(seen.back(), 1.0);
        for (unsigned i = 0; i < 63; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "F%02u", i);
            EXPECT_EQ(readFile(disc / name), randomBytes(1000 + i, i)) << name;
        }
        EXPECT_EQ(readFile(disc / "DUP.TXT"), "second");
        const LayoutFile layout = parseLayout(disc);
        ASSERT_EQ(layout.files.size(), 65u);
        EXPECT_EQ(layout.files[63].path, "DUP.TXT");
        EXPECT_EQ(layout.files[64].size, 6u);
    }
}

TEST(DiscExtract, ZeroSectorsSplitMetadataRunsAndPartialSectorsAreLeftOut) {
    TempDir tmp;
    IsoWriter iso(36);
    iso.put(0, "system area");
    iso.put(1, "more system area");
    iso.descriptor(18, 2048);
    iso.selfAndParent(18, 2048, 18);
    iso.record(18, "F.BIN;1", 33, 3000, false);
    iso.put(30, "loose");
    iso.put(32, "after a zero sector");
    iso.put(33, std::string(3000, 'f'));
    iso.put(35, "last whole sector");
    // Not a whole sector, so it is neither counted in the header's 36 nor stored in .meta.bin.
    iso.bytes.resize(iso.bytes.size() + 100, 'p');  // a partial sector at the end
    iso.save(tmp / "runs.iso");

    ASSERT_EQ(extract(tmp / "runs.iso", tmp / "disc"), "");
    std::string layout = readFile(tmp / "disc" / ".layout");
    // Offsets add up the runs before them: two sectors give 4096, three more give 10240, then
    // 12288 and 14336. Sector 31 is zero and 33 to 34 belong to F.BIN, so 30, 32 and 35 stay
    // separate runs.
    EXPECT_EQ(layout, "PS2XDISC 1 36\nF 33 3000 F.BIN\nM 0 2 0\nM 16 3 4096\nM 30 1 10240\nM 32 1 12288\n"
                      "M 35 1 14336\n");
    EXPECT_EQ(fs::file_size(tmp / "disc" / ".meta.bin"), 8u * 2048);
    expectImageRebuilds(tmp / "runs.iso", tmp / "disc");
}

TEST(DiscExtract, HostileDirectoryRecordsAreSkippedAndTheWalkEnds) {
    TempDir tmp;
    IsoWriter iso(30);
    iso.descriptor(18, 4096);
    iso.selfAndParent(18, 4096, 18);
    iso.record(18, "LOOP", 18, 4096, true);        // points back at the root
    iso.record(18, "SELF", 20, 2048, true);
    iso.selfAndParent(20, 2048, 18);
    iso.record(20, "AGAIN", 20, 2048, true);       // points at itself
    iso.record(20, "OK.BIN;1", 22, 2, false);
    iso.record(18, std::string("A\0B", 3), 22, 2, false);
    iso.record(18, "../../ESCAPE", 22, 2, false);
    iso.record(18, "..", 22, 2, false);
    iso.record(18, ".", 22, 2, false);
    // Nothing is left of this name once the version is removed.
    iso.record(18, ";1", 22, 2, false);
    std::vector<std::uint8_t> long_id(40, 0);  // identifier longer than its record
    // Byte 0 is the record's length and byte 32 the identifier's: 100 characters cannot fit in a
    // record of 40 bytes.
    long_id[0] = 40;
    long_id[32] = 100;
    iso.rawRecord(18, long_id);
    std::vector<std::uint8_t> short_record(20, 0);  // too short to hold the fixed fields
    short_record[0] = 20;
    iso.rawRecord(18, short_record);
    // Second sector of the root: a record running past the end of the extent.
    std::vector<std::uint8_t> overrun(60, 0);
    overrun[0] = 250;
    overrun[32] = 4;
    std::memcpy(&overrun[33], "OVER", 4);
    // Placed at byte 2000 of the sector, the record claims 250 bytes where 48 are left, and no
    // more than those 48 are copied.
    std::memcpy(&iso.bytes[18 * 2048 + 2048 + 2000], overrun.data(), 48);
    iso.put(22, "ok");
    iso.save(tmp / "hostile.iso");

    ASSERT_EQ(extract(tmp / "hostile.iso", tmp / "out" / "disc"), "");
    EXPECT_EQ(treeOf(tmp / "out" / "disc"), (std::set<std::string>{"SELF/", "SELF/OK.BIN"}));
    // Looks one level higher as well, where nothing but disc may remain.
    EXPECT_EQ(treeOf(tmp / "out"), (std::set<std::string>{"disc/", "disc/SELF/", "disc/SELF/OK.BIN"}));
    EXPECT_EQ(readFile(tmp / "out" / "disc" / "SELF" / "OK.BIN"), "ok");
}

TEST(DiscExtract, DirectoryExtentsOutsideTheImage) {
    TempDir tmp;
    struct Case {
        std::uint32_t lba, size;
    };
    // The first root starts past the 30 sectors, and the last starts in sector 29 but needs two.
    // For the middle one, 18 * 2048 + 0xFFFFFFFF would wrap to 36863 in 32 bits and look as if it
    // fitted.
    for (Case c : {Case{1000, 2048}, Case{18, 0xFFFFFFFFu}, Case{29, 4096}}) {
        IsoWriter iso(30);
        iso.descriptor(c.lba, c.size);
        iso.save(tmp / "bad.iso");
        EXPECT_EQ(extract(tmp / "bad.iso", tmp / "disc"), kDirectoryFailed) << c.lba << " " << c.size;
        EXPECT_FALSE(fs::exists(tmp / "disc" / ".extracted"));
    }
}

TEST(DiscExtract, NotAnImageLeavesTheDiscFolderAlone) {
    TempDir tmp;
    writeFile(tmp / "disc" / "KEEP.BIN", "keep");
    IsoWriter wrong_type(20);
    wrong_type.descriptor(18, 2048);
    // The first byte of sector 16 is the descriptor's type, and 1 is the primary one.
    wrong_type.bytes[16 * 2048] = 2;
    wrong_type.save(tmp / "type2.iso");
    IsoWriter short_image(20);
    short_image.descriptor(18, 2048);
    // One byte less than 17 * 2048 = 34816, so the descriptor's sector is incomplete.
    short_image.bytes.resize(34815);
    short_image.save(tmp / "short.iso");
    writeFile(tmp / "text.iso", std::string(100000, 't'));
    for (const char* name : {"type2.iso", "short.iso", "text.iso", "missing.iso"}) {
        EXPECT_EQ(extract(tmp / name, tmp / "disc"), kNotIso) << name;
        EXPECT_EQ(readFile(tmp / "disc" / "KEEP.BIN"), "keep") << name;
    }
}

TEST(DiscExtract, AFileThatCannotBeCreatedNamesItsPath) {
    TempDir tmp;
    IsoWriter iso(30);
    iso.descriptor(18, 2048);
    iso.record(18, "A;1", 20, 1, false);
    iso.record(18, "A", 19, 2048, true);  // the folder takes the file's name first
    iso.put(20, "a");
    iso.save(tmp / "clash.iso");
    EXPECT_EQ(extract(tmp / "clash.iso", tmp / "disc"),
              "N\u00e3o foi poss\u00edvel criar A: j\u00e1 existe algo com esse nome");
    EXPECT_FALSE(fs::exists(tmp / "disc" / ".extracted"));
}

// The model around the extraction: one worker, progress and the published result.
class ExtractionModel : public ::testing::Test {
protected:
    void SetUp() override {
        app = testing_support::startApp(tmp.path());
    }
    // The deadline keeps a stuck worker from hanging the whole test program.
    void waitForWorker() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (app->extracting && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_FALSE(app->extracting);
    }
    // Declared before app, so it is destroyed after it: the worker has ended by the time its
    // folder goes.
    TempDir tmp;
    std::unique_ptr<launcher::App> app;
};

TEST_F(ExtractionModel, ResultIsInPlaceBeforeExtractingTurnsFalse) {
    IsoWriter iso(30);
    iso.descriptor(18, 2048);
    iso.record(18, "F.BIN;1", 20, 4, false);
    iso.put(20, "data");
    iso.save(tmp / "ok.iso");
    writeFile(tmp / "bad.iso", "not an image");
    // Good and bad images alternate, so a result left over from the round before would be noticed,
    // and 20 rounds give a wrong order of publishing more chances to show.
    for (int round = 0; round < 20; ++round) {
        bool good = round % 2 == 0;
        app->settings.iso = (tmp / (good ? "ok.iso" : "bad.iso")).string();
        app->startExtract();
        // Neither "unset" nor -1 is a result of a run, so a value that was not read stands out.
        std::string seen_error = "unset";
        double seen_progress = -1;
        std::thread watcher([&] {
            while (app->extracting) std::this_thread::yield();
            seen_error = app->extractError();
            seen_progress = app->progress;
        });
        watcher.join();
        EXPECT_EQ(seen_error, good ? "" : kNotIso);
        // Progress ends at 1.0 after a failed run too.
        EXPECT_EQ(seen_progress, 1.0);
        EXPECT_EQ(app->discReady(), good);
    }
}

TEST_F(ExtractionModel, StartingWhileRunningChangesNothing) {
    // An image on a share that never answers holds the worker until the test lets it go.
    auto share = std::make_unique<testing_support::HungFolder>(tmp / "rede");
    if (!share->mounted()) GTEST_SKIP() << "a folder that never answers is mounted by root only";
    app->settings.iso = (share->path() / "lento.iso").string();
    app->startExtract();
    ASSERT_TRUE(app->extracting);
    const auto first_worker = app->worker.get_id();
    app->settings.iso = (tmp / "other.iso").string();
    app->startExtract();
    // The same thread id shows that the second call did not replace the worker.
    EXPECT_EQ(app->worker.get_id(), first_worker);
    EXPECT_TRUE(app->extracting);
    EXPECT_EQ(app->extractError(), "");  // nothing published during a run

    share.reset();  // the share is gone: the worker's wait ends in an error
    waitForWorker();
    EXPECT_EQ(app->extractError(), kNotIso);
    EXPECT_EQ(app->progress, 1.0);
}

TEST_F(ExtractionModel, DestroyingTheModelWaitsForTheWorker) {
    // The worker waits on an image of a share that never answers until the
    // share goes: the model's destruction can only end after that.
    auto share = std::make_unique<testing_support::HungFolder>(tmp / "rede");
    if (!share->mounted()) GTEST_SKIP() << "a folder that never answers is mounted by root only";
    app->settings.iso = (share->path() / "lento.iso").string();
    app->startExtract();
    std::atomic<bool> destroying{false};
    // Numbers two events in the order they happen: the share's end should get 1 and the model's
    // end 2.
    std::atomic<int> step{0};
    int share_gone = 0;
    std::thread release([&] {
        while (!destroying) std::this_thread::yield();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (share->waiting() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        share_gone = share->waiting() > 0 ? ++step : -1;  // counted first: the worker may end at once
        share.reset();
    });
    // Has to come before app.reset(), which blocks until the worker ends. The release thread waits
    // for this flag and then frees the worker.
    destroying = true;
    app.reset();
    const int destroyed = ++step;
    release.join();
    // share_gone is -1 when the worker was not seen waiting within 60 seconds, and then the
    // comparison below would prove nothing. It is read after join, so it needs no atomic.
    ASSERT_GT(share_gone, 0) << "the worker never waited on the image";
    EXPECT_LT(share_gone, destroyed) << "the model was gone while its worker still waited";
    EXPECT_FALSE(fs::exists(tmp / "recomp/disc"));
    EXPECT_FALSE(fs::exists(tmp / "recomp/disc.partial")) << "the stopped run leaves nothing behind";
}

}  // namespace
