// Valid images of less common shapes, as mastering tools write them: a file
// in several extents, names that share one extent, a folder listed twice.
#include "launcher/app.h"
#include "launcher/disc/verify.h"
#include "support/iso_image.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using testing_support::extract;
using testing_support::IsoWriter;
using testing_support::randomBytes;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

std::vector<std::string> fileLines(const fs::path& disc) {
    std::istringstream in(readFile(disc / ".layout"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("F ", 0) == 0) lines.push_back(line);
    return lines;
}

bool verifies(const fs::path& disc) {
    std::atomic<double> progress{0.0};
    return launcher::verifyDisc(disc.string(), progress).good();
}

// Bytes the disc's files take, each inode once (what hard links save); the
// launcher's own files (.layout, .meta.bin…) left out.
std::uint64_t distinctFileBytes(const fs::path& disc) {
    std::set<ino_t> seen;
    std::uint64_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(disc)) {
        if (entry.path().parent_path() == disc && entry.path().filename().string()[0] == '.') continue;
        struct stat info {};
        if (!entry.is_regular_file() || ::stat(entry.path().c_str(), &info) != 0) continue;
        if (seen.insert(info.st_ino).second) bytes += static_cast<std::uint64_t>(info.st_size);
    }
    return bytes;
}

// A file in three pieces that lie back to back, then a file after it.
IsoWriter piecesImage(std::uint32_t second_piece_lba) {
    IsoWriter iso(60);
    iso.descriptor(18, IsoWriter::kSector);
    iso.record(18, "BIG.BIN;1", 20, 4096, false, true);
    iso.record(18, "BIG.BIN;1", second_piece_lba, 4096, false, true);
    iso.record(18, "BIG.BIN;1", second_piece_lba + 2, 1000, false);
    iso.record(18, "AFTER.BIN;1", 50, 6, false);
    iso.put(20, randomBytes(2 * 4096 + 1000, 9));
    iso.put(40, randomBytes(2 * 4096 + 1000, 10));
    iso.put(50, "after!");
    return iso;
}

TEST(DiscShapes, AFileInSeveralExtentsIsOneFileInRecordOrder) {
    TempDir tmp;
    const IsoWriter iso = piecesImage(22);
    iso.save(tmp / "pieces.iso");
    ASSERT_EQ(extract(tmp / "pieces.iso", tmp / "disc"), "");
    const std::string whole(reinterpret_cast<const char*>(iso.bytes.data()) + 20 * 2048, 2 * 4096 + 1000);
    EXPECT_TRUE(readFile(tmp / "disc" / "BIG.BIN") == whole);
    EXPECT_EQ(readFile(tmp / "disc" / "AFTER.BIN"), "after!");
    EXPECT_EQ(fileLines(tmp / "disc"), (std::vector<std::string>{"F 20 9192 BIG.BIN", "F 50 6 AFTER.BIN"}));
    EXPECT_TRUE(verifies(tmp / "disc"));
    // The whole file is checked: a changed byte in its first piece is found.
    std::string changed = whole;
    changed[10] ^= 1;
    writeFile(tmp / "disc" / "BIG.BIN", changed);
    EXPECT_FALSE(verifies(tmp / "disc"));
}

// The sector map gives each file one run of sectors; pieces apart cannot be placed.
TEST(DiscShapes, PiecesApartAreRefusedAndTheOldTreeKept) {
    TempDir tmp;
    piecesImage(22).save(tmp / "good.iso");
    ASSERT_EQ(extract(tmp / "good.iso", tmp / "disc"), "");
    piecesImage(40).save(tmp / "apart.iso");
    EXPECT_EQ(extract(tmp / "apart.iso", tmp / "disc"),
              "A ISO guarda o arquivo BIG.BIN em partes separadas no disco, que o launcher n\u00e3o extrai");
    EXPECT_TRUE(verifies(tmp / "disc"));
    EXPECT_EQ(readFile(tmp / "disc" / "AFTER.BIN"), "after!");
}

// Three names on one 6 MiB file, as each tool writes hard links.
TEST(DiscShapes, NamesThatShareDataShareOneCopy) {
    TempDir tmp;
    const std::string data = randomBytes(6u << 20, 4);
    writeFile(tmp / "tree" / "A.BIN", data);
    fs::create_directories(tmp / "tree" / "D");
    fs::create_hard_link(tmp / "tree" / "A.BIN", tmp / "tree" / "B.BIN");
    fs::create_hard_link(tmp / "tree" / "A.BIN", tmp / "tree" / "D" / "C.BIN");
    const std::pair<const char*, std::string> tools[] = {
        {"xorriso", "xorriso -outdev '" + (tmp / "x.iso").string() + "' -hardlinks on -- -map '" +
                        (tmp / "tree").string() + "' / >/dev/null 2>&1"},
        {"genisoimage", "genisoimage -quiet -cache-inodes -o '" + (tmp / "g.iso").string() + "' '" +
                            (tmp / "tree").string() + "'"},
    };
    for (const auto& [tool, command] : tools) {
        SCOPED_TRACE(tool);
        testing_support::run(command);
        const fs::path image = tmp / (std::string(tool).substr(0, 1) + ".iso");
        ASSERT_LT(fs::file_size(image), 2 * data.size()) << "the tool wrote the data once";
        const fs::path disc = tmp / (std::string("disc-") + tool);
        ASSERT_EQ(extract(image, disc), "");
        for (const char* name : {"A.BIN", "B.BIN", "D/C.BIN"}) EXPECT_TRUE(readFile(disc / name) == data) << name;
        EXPECT_EQ(fileLines(disc).size(), 3u);
        EXPECT_LE(distinctFileBytes(disc), fs::file_size(image));
        EXPECT_TRUE(verifies(disc));
        // Damage written through one name shows in all three; repair mends each name.
        writeFile(disc / "D" / "C.BIN", "damaged");
        std::atomic<double> progress{0.0};
        const launcher::Verification found = launcher::verifyDisc(disc.string(), progress);
        EXPECT_EQ(found.changed, (std::vector<std::string>{"A.BIN", "B.BIN", "D/C.BIN"}));
        const launcher::Verification repaired = launcher::repairDisc(image.string(), disc.string(), found, progress);
        EXPECT_TRUE(repaired.good()) << repaired.repair_error;
        for (const char* name : {"A.BIN", "B.BIN", "D/C.BIN"}) EXPECT_TRUE(readFile(disc / name) == data) << name;
    }
}

// Thousands of names on one extent cost the disk one copy.
TEST(DiscShapes, TheIsoBombStaysHarmless) {
    TempDir tmp;
    testing_support::hostile::bomb(2000, 1 << 20).save(tmp / "bomb.iso");
    ASSERT_EQ(extract(tmp / "bomb.iso", tmp / "disc"), "");
    EXPECT_LE(distinctFileBytes(tmp / "disc"), fs::file_size(tmp / "bomb.iso"));
    EXPECT_EQ(fileLines(tmp / "disc").size(), 2000u);
}

// Records D1, D15, D1: the two D1 folders name the same files; the tree is the
// one writing the list in order gives, whatever the workers' timing.
TEST(DiscShapes, AFolderListedTwiceEndsAsWritingInOrderWould) {
    TempDir tmp;
    IsoWriter iso(6000);
    iso.descriptor(18, IsoWriter::kSector);
    iso.record(18, "D1", 20, IsoWriter::kSector, true);
    iso.record(18, "D15", 21, IsoWriter::kSector, true);
    iso.record(18, "D1", 22, IsoWriter::kSector, true);
    std::map<std::string, std::string> expected;
    std::uint32_t lba = 30;
    for (std::uint32_t dir : {20u, 22u}) {
        for (int f = 0; f < 40; ++f) {
            const std::string name = "F" + std::to_string(f) + ".BIN";
            // The first folder's files are the larger, so its copy would finish last.
            const size_t size = (dir == 20 ? 200000 : 1000) + 97 * static_cast<size_t>(f);
            const std::string bytes = randomBytes(size, dir * 100 + static_cast<unsigned>(f));
            iso.record(dir, name + ";1", lba, static_cast<std::uint32_t>(bytes.size()), false);
            iso.put(lba, bytes);
            lba += static_cast<std::uint32_t>((bytes.size() + 2047) / 2048);
            expected["D1/" + name] = bytes;  // the later folder's record wins
        }
    }
    iso.record(20, "ONLY1.BIN;1", lba, 5, false);
    iso.put(lba, "first");
    expected["D1/ONLY1.BIN"] = "first";
    iso.record(21, "X.BIN;1", lba + 1, 3, false);
    iso.put(lba + 1, "mid");
    expected["D15/X.BIN"] = "mid";
    iso.save(tmp / "twice.iso");
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(extract(tmp / "twice.iso", tmp / "disc"), "");
        for (const auto& [path, bytes] : expected) EXPECT_TRUE(readFile(tmp / "disc" / path) == bytes) << path;
        EXPECT_TRUE(verifies(tmp / "disc"));
    }
}

}  // namespace
