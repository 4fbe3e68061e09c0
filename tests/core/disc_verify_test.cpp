/*
 * Builds a small ISO from known files, extracts it into a temporary tree, and checks what the
 * launcher's verification and repair say and do once that tree is damaged. The fixture prepares a
 * fresh image and tree before a test body runs; the body then breaks files, links or control files
 * and calls verifyDisc. The Verification it returns is the input of repairDisc, so a repair acts
 * on an earlier finding and not on its own guess. The last test drives the same steps through the
 * App's worker, where the result is read back with lastVerification(). Expected bytes come from
 * one shared table, and expected messages are compared word for word.
 */
#include "launcher/app.h"
#include "launcher/disc/verify.h"
#include "launcher/report.h"
#include "support/iso_image.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cinttypes>
#include <functional>
#include <map>
#include <sstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <xxhash.h>

namespace fs = std::filesystem;
using testing_support::makeIsoFromTree;
using testing_support::randomBytes;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Expected when the path given to a repair names no readable image file: it is gone, empty, or a
// folder.
const std::string kImageNeeded =
    "Para reparar, a ISO \u00e9 necess\u00e1ria: escolha-a de novo";
// Expected when an image is there but no longer matches the stamp taken at extraction.
const std::string kOtherImage = "A ISO escolhida n\u00e3o \u00e9 a da extra\u00e7\u00e3o: use \"Extrair de novo\"";
// Covers a tree without its stamp or its layout, and also a layout that cannot be read as one.
const std::string kNotExtracted = "Nenhuma extra\u00e7\u00e3o completa em recomp/disc: extraia a ISO primeiro";
const std::string kNoChecksums =
    "Esta extra\u00e7\u00e3o n\u00e3o tem somas de verifica\u00e7\u00e3o v\u00e1lidas: use \"Extrair de novo\"";

// The image's files, as the tree made from it must hold them. BIG.BIN spans
// more than one 8 MiB chunk.
const std::vector<std::pair<std::string, std::string>>& discFiles() {
    // Built once per process, so the bytes that SetUp writes are the very ones compared later.
    // Order and count matter: discFiles()[3] is used as DATA/LEVEL1.DAT, and the expected
    // summaries speak of 5 files. EMPTY.BIN covers the file with no bytes to hash.
    static const std::vector<std::pair<std::string, std::string>> files = {
        {"BIG.BIN", randomBytes(9 * 1024 * 1024 + 5, 1)},
        {"README.TXT", "Velmora Quenth\n"},
        {"EMPTY.BIN", ""},
        {"DATA/LEVEL1.DAT", randomBytes(70000, 2)},
        {"DATA/SUB/VOICE.VAG", randomBytes(4096, 3)},
    };
    return files;
}

// Gives a test its own image and a complete extraction of it, so damage done by one test cannot
// reach another.
class DiscVerify : public ::testing::Test {
protected:
    // The steps depend on each other: the tree feeds the image and the image feeds the extraction.
    // If the extraction returns an error text, the fatal assertion here keeps the test body from
    // running on half a tree.
    void SetUp() override {
        for (const auto& [path, bytes] : discFiles()) writeFile(tmp / "tree" / path, bytes);
        makeIsoFromTree(tmp / "tree", image);
        ASSERT_EQ(launcher::extractDisc(image.string(), disc.string(), progress), "");
    }

    launcher::Verification verify() { return launcher::verifyDisc(disc.string(), progress); }

    // Members are initialised in the order they are declared, and image and disc are built from
    // tmp, so tmp has to stay above them.
    TempDir tmp;
    fs::path image = tmp / "game.iso";
    fs::path disc = tmp / "recomp/disc";
    // Shared by extraction, verification and repair. SetUp has already used it, so a test may look
    // at it only after the run it cares about.
    std::atomic<double> progress{0.0};
};

// The newline that ends the text adds no empty last entry: "a\nb\n" gives two lines. The counts
// and the indexes from the end in the checksum test rely on this.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The checksum line of a file with these bytes at this path.
std::string sumLine(const std::string& bytes, const std::string& path) {
    // Sixteen hex digits and the closing zero byte. The padding to 16 keeps leading zeros, so a
    // small hash has the same width as a large one.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, XXH3_64bits(bytes.data(), bytes.size()));
    return std::string(hex) + " " + path + "\n";
}

// Ties the two control files together: the checksum file has no order of its own, its lines stand
// in the order of the layout's "F" lines.
TEST_F(DiscVerify, ChecksumsFollowTheLayoutLineByLine) {
    const std::vector<std::string> layout = lines(readFile(disc / ".layout"));
    const std::vector<std::string> sums = lines(readFile(disc / ".checksums"));
    ASSERT_FALSE(sums.empty());
    EXPECT_EQ(sums[0], "XXH3 1");
    std::vector<std::string> file_lines;
    for (const std::string& line : layout)
        if (line.rfind("F ", 0) == 0) file_lines.push_back(line);
    // The three extra lines are the header and the sums of .layout and .meta.bin, so five files
    // make eight lines. The sizes must be asserted before the indexing below, which would
    // otherwise run past the end.
    ASSERT_EQ(sums.size(), file_lines.size() + 3) << "a line per file, then the map's two";
    ASSERT_EQ(file_lines.size(), discFiles().size());
    // getline dropped the newline that sumLine adds, so it is put back before comparing.
    EXPECT_EQ(sums[sums.size() - 2] + "\n", sumLine(readFile(disc / ".layout"), ".layout"));
    EXPECT_EQ(sums[sums.size() - 1] + "\n", sumLine(readFile(disc / ".meta.bin"), ".meta.bin"));
    for (size_t i = 0; i < file_lines.size(); ++i) {
        std::istringstream fields(file_lines[i]);
        std::string kind, lba, size;
        fields >> kind >> lba >> size;
        // Cuts the path by position instead of reading it with >>, which would stop at a space
        // inside a name. The 3 stands for the single spaces after the three fields: in "F 20
        // 9437189 BIG.BIN" the path starts at 1 + 2 + 7 + 3 = 13.
        const std::string path = file_lines[i].substr(kind.size() + lba.size() + size.size() + 3);
        const std::string bytes = readFile(disc / path);
        char expected[17];
        std::snprintf(expected, sizeof expected, "%016" PRIx64, XXH3_64bits(bytes.data(), bytes.size()));
        // Shifted by one because sums[0] is the header.
        EXPECT_EQ(sums[i + 1], std::string(expected) + " " + path);
    }
}

// Follows one finding from damage to repair, with three kinds of damage at once, and then checks
// that the rest of the tree was left alone.
TEST_F(DiscVerify, FindsAChangedATruncatedAndAMissingFileAndRepairMendsOnlyThose) {
    const launcher::Verification fresh = verify();
    EXPECT_TRUE(fresh.good());
    EXPECT_EQ(fresh.files, discFiles().size());
    EXPECT_EQ(progress, 1.0);
    EXPECT_EQ(launcher::verificationSummary(fresh), "Todos os 5 arquivos conferem");

    std::map<std::string, std::string> control;
    // Kept to show later that mending plain files leaves the map, the stamp and the checksums byte
    // for byte as they were.
    for (const char* name : {".layout", ".meta.bin", ".extracted", ".checksums"}) control[name] = readFile(disc / name);
    std::string big = readFile(disc / "BIG.BIN");
    // Flipping a bit gives a different byte whatever was there, where writing a fixed value could
    // by chance change nothing. As the size stays the same, only reading past the first 8 MiB can
    // find it.
    big[8 * 1024 * 1024 + 1] ^= 0x40;  // in the second chunk, same size
    writeFile(disc / "BIG.BIN", big);
    fs::resize_file(disc / "DATA/LEVEL1.DAT", 1000);
    fs::remove_all(disc / "DATA/SUB");
    // The inode tells of a file replaced by another one, the modification time of a file rewritten
    // in place; together they show whether README.TXT was touched.
    struct stat untouched_before {};
    ASSERT_EQ(::stat((disc / "README.TXT").c_str(), &untouched_before), 0);

    const launcher::Verification found = verify();
    EXPECT_FALSE(found.good());
    // A removed folder shows up as the file it held. A file that is there but cut short counts as
    // changed, not as missing.
    EXPECT_EQ(found.missing, std::vector<std::string>{"DATA/SUB/VOICE.VAG"});
    EXPECT_EQ(found.changed, (std::vector<std::string>{"BIG.BIN", "DATA/LEVEL1.DAT"}));
    EXPECT_EQ(launcher::verificationSummary(found), "Problemas em 3 de 5 arquivos: 1 faltando, 2 alterados");
    // Three paths are damaged, so the limit of 2 leaves out DATA/SUB/VOICE.VAG.
    EXPECT_EQ(launcher::firstDamaged(found, 2), (std::vector<std::string>{"BIG.BIN", "DATA/LEVEL1.DAT"}));

    // The earlier finding goes in and a new result comes out; found itself is not altered.
    const launcher::Verification mended = launcher::repairDisc(image.string(), disc.string(), found, progress);
    EXPECT_TRUE(mended.good()) << launcher::verificationSummary(mended) << " " << mended.repair_error;
    EXPECT_EQ(mended.repaired, 3u);
    EXPECT_EQ(mended.rechecked, 3u);
    EXPECT_EQ(launcher::verificationSummary(mended),
              "3 arquivos reparados e conferidos; os outros n\u00e3o foram lidos de novo")
        << "only the repaired files were read again: the summary says no more";
    // Compares the whole tree with the source bytes, independently of the checksums that the
    // launcher uses to judge itself.
    for (const auto& [path, bytes] : discFiles()) EXPECT_EQ(readFile(disc / path), bytes) << path;
    struct stat untouched_after {};
    ASSERT_EQ(::stat((disc / "README.TXT").c_str(), &untouched_after), 0);
    EXPECT_EQ(untouched_after.st_ino, untouched_before.st_ino) << "only damaged files are rewritten";
    EXPECT_EQ(untouched_after.st_mtim.tv_nsec, untouched_before.st_mtim.tv_nsec);
    for (const auto& [name, bytes] : control) EXPECT_EQ(readFile(disc / name), bytes) << name;
    // A repair must leave no file with this mark in its name, in subfolders either, hence the
    // recursive walk.
    for (const auto& entry : fs::recursive_directory_iterator(disc))
        EXPECT_EQ(entry.path().filename().string().find(".reparo-"), std::string::npos) << entry.path();
    // The repair's own result rests on the files it read again; this full run also covers the
    // others.
    EXPECT_TRUE(verify().good());
}

// Sets up paths that lead out of the tree in several ways, through links and through the layout's
// own lines, and expects them to be reported as missing with nothing outside read or changed.
TEST_F(DiscVerify, NeverReadsOrWritesThroughALinkOrOutsideTheTree) {
    // The player's files outside the project, and links a dotfile manager or a
    // move to another drive might leave inside the tree.
    TempDir home;
    writeFile(home / ".bashrc", "alias ll='ls -l'\n");
    writeFile(home / "Docs/thesis.odt", "chapter one");
    writeFile(tmp / "outside.txt", "the player's notes");
    // The true bytes of this file lend their checksum, and its layout line its extent, to the
    // added lines, so that nothing but the path is unusual about them.
    const std::string level = readFile(disc / "DATA/LEVEL1.DAT");
    fs::remove_all(disc / "DATA/SUB");
    fs::create_directory_symlink(home / "Docs", disc / "DATA/SUB");  // a folder of the image, now a link
    fs::create_directory_symlink(home.path(), disc / "H");
    fs::remove(disc / "README.TXT");
    fs::create_symlink(tmp / "outside.txt", disc / "README.TXT");  // a file of the image, now a link

    // .layout lines that reach out, each with the right checksum for its bytes.
    std::string layout = readFile(disc / ".layout");
    // The erase below cuts the last two lines. The first search starts before the final newline
    // and finds the one that ends the last line but one; the second finds the newline before that.
    // For "h\na\nb\nc\n" these are positions 5 and 3, and erasing from 4 leaves "h\na\n".
    std::string sums = readFile(disc / ".checksums");
    // Without the map's lines, as an older launcher wrote it: the edited .layout is not itself the damage here.
    sums.erase(sums.rfind('\n', sums.rfind('\n', sums.size() - 2) - 1) + 1);
    std::string extent;  // "F <lba> <size> " of DATA/LEVEL1.DAT
    // "DATA/LEVEL1.DAT" has 15 characters. The length test comes first so that size() - 15 cannot
    // wrap around on a short line; what is kept ends with the space before the path.
    for (const std::string& line : lines(layout))
        if (line.size() > 16 && line.compare(line.size() - 15, 15, "DATA/LEVEL1.DAT") == 0) extent = line.substr(0, line.size() - 15);
    ASSERT_FALSE(extent.empty());
    // File lines must stand before the "M" lines, so the tail is set aside, the new lines are
    // added, and the tail goes back. Its leading newline is still in layout as the end of the last
    // file line, hence the substr(1) later.
    const std::string layout_end = layout.substr(layout.find("\nM "));
    layout.erase(layout.find("\nM ") + 1);
    // The first passes through the link to the home folder, the second climbs from recomp/disc to
    // the temporary root, and the third is absolute and would replace the tree's path when joined
    // to it.
    const char* const reaching[] = {"H/.bashrc", "../../outside.txt", "/tmp/verify-absolute-name"};
    for (const char* path : reaching) {
        layout += extent + path + "\n";
        sums += sumLine(level, path);
    }
    layout += layout_end.substr(1);
    writeFile(disc / ".layout", layout);
    writeFile(disc / ".checksums", sums);

    launcher::Verification found = verify();
    // Sorted by byte, not in layout order: '.' comes before '/', and both before letters.
    EXPECT_EQ(found.missing, (std::vector<std::string>{"../../outside.txt", "/tmp/verify-absolute-name",
                                                       "DATA/SUB/VOICE.VAG", "H/.bashrc", "README.TXT"}));
    // The bytes of .bashrc and outside.txt do not match the checksums listed for them, so
    // following those paths would have put them here as changed.
    EXPECT_TRUE(found.changed.empty());

    const launcher::Verification repaired = launcher::repairDisc(image.string(), disc.string(), found, progress);
    EXPECT_FALSE(repaired.good());
    // Zero even for README.TXT, whose bytes are in the image, because a link stands in its place.
    EXPECT_EQ(repaired.repaired, 0u);
    EXPECT_NE(repaired.repair_error.find("N\u00e3o foi poss\u00edvel reparar "), std::string::npos) << repaired.repair_error;
    EXPECT_EQ(readFile(home / ".bashrc"), "alias ll='ls -l'\n");
    EXPECT_EQ(readFile(tmp / "outside.txt"), "the player's notes");
    EXPECT_EQ(readFile(home / "Docs/thesis.odt"), "chapter one");
    // Still one entry: VOICE.VAG was not created through the linked folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(home / "Docs"), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists("/tmp/verify-absolute-name"));
    EXPECT_TRUE(fs::is_symlink(disc / "README.TXT")) << "a link is reported, never replaced";
    EXPECT_TRUE(fs::is_symlink(disc / "DATA/SUB"));
}

// Two things that are not regular files stand in the place of files. Both count as missing, but
// repair treats them differently: the FIFO gives way to the file, the folder stays.
TEST_F(DiscVerify, AFifoInAFilesPlaceIsDamageAndHoldsNothing) {
    fs::remove(disc / "DATA/LEVEL1.DAT");
    ASSERT_EQ(mkfifo((disc / "DATA/LEVEL1.DAT").c_str(), 0644), 0);
    fs::remove(disc / "README.TXT");
    fs::create_directories(disc / "README.TXT");
    // No writer ever opens the FIFO: a blocking open would wait for good.
    const launcher::Verification found = verify();
    EXPECT_EQ(found.missing, (std::vector<std::string>{"DATA/LEVEL1.DAT", "README.TXT"}));
    const launcher::Verification repaired = launcher::repairDisc(image.string(), disc.string(), found, progress);
    EXPECT_EQ(repaired.repaired, 1u) << "the FIFO, inside the tree, is replaced by the file";
    // Index 3 of the table is DATA/LEVEL1.DAT.
    EXPECT_EQ(readFile(disc / "DATA/LEVEL1.DAT"), discFiles()[3].second);
    EXPECT_TRUE(fs::is_directory(disc / "README.TXT")) << "a folder in a file's place is not emptied";
}

// Damages the layout and the metadata one at a time. They have checksum lines like the disc's
// files, so they appear in the same missing and changed lists.
TEST_F(DiscVerify, TheDiscMapIsCheckedAndRepairedToo) {
    const std::string layout = readFile(disc / ".layout");
    const std::string meta = readFile(disc / ".meta.bin");
    // Asserted first because the offset computed below would make no sense if there were no "M"
    // line.
    ASSERT_NE(layout.find("\nM "), std::string::npos);
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::vector<std::string> missing, changed;
    };
    std::string moved = layout;
    // "\nM " is three characters, so this is the first digit of the number after it. Flipping the
    // lowest bit turns a digit into its neighbour, 2 into 3 or 9 into 8, so the line still reads
    // as a number and the checksum has to tell.
    moved[moved.find("\nM ") + 3] ^= 1;  // another first sector for the first run
    std::string overwritten = meta;
    overwritten[100] ^= 0x40;
    // The lambdas hold references to the locals above and run inside this test, while those still
    // exist. A case starts from the tree that the case before it had repaired.
    const Case cases[] = {
        {".meta.bin cut", [&] { fs::resize_file(disc / ".meta.bin", meta.size() / 2); }, {}, {".meta.bin"}},
        {".meta.bin overwritten", [&] { writeFile(disc / ".meta.bin", overwritten); }, {}, {".meta.bin"}},
        {".meta.bin gone", [&] { fs::remove(disc / ".meta.bin"); }, {".meta.bin"}, {}},
        {"an M line changed", [&] { writeFile(disc / ".layout", moved); }, {}, {".layout"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        const launcher::Verification found = verify();
        EXPECT_EQ(found.missing, c.missing);
        EXPECT_EQ(found.changed, c.changed);
        EXPECT_FALSE(found.good());
        // Repair makes the map again from the image.
        const launcher::Verification repaired = launcher::repairDisc(image.string(), disc.string(), found, progress);
        EXPECT_TRUE(repaired.good()) << repaired.repair_error;
        EXPECT_EQ(repaired.repaired, 1u);
        // Both files are compared whichever was damaged: the remade map must equal the
        // extraction's byte for byte, and the other file must not have changed.
        EXPECT_EQ(readFile(disc / ".layout"), layout);
        EXPECT_EQ(readFile(disc / ".meta.bin"), meta);
        EXPECT_TRUE(verify().good());
    }
}

// A layout is input like any other, so its length is held against the disc size in its own header
// before its files are looked at.
TEST_F(DiscVerify, ALayoutBeyondWhatItsDiscCouldHoldIsRefused) {
    const std::string too_big =
        "O mapa do disco (.layout) lista mais arquivos do que o disco comporta: use \"Extrair de novo\"";
    // Ten sectors hold at most a few hundred directory records, so no more files.
    std::string layout = "PS2XDISC 1 10\n", sums = "XXH3 1\n";
    // Empty files at sector 0 with correct checksums leave the number of lines as the thing to
    // refuse. Ten sectors of 2048 bytes are 20480 bytes, and an ISO 9660 directory record takes at
    // least 34, which allows about 600 files, far below 5000.
    for (int i = 0; i < 5000; ++i) {
        const std::string path = "F" + std::to_string(i);
        layout += "F 0 0 " + path + "\n";
        sums += sumLine("", path);
    }
    writeFile(disc / ".layout", layout);
    writeFile(disc / ".checksums", sums);
    EXPECT_EQ(verify().error, too_big);
    // One line longer than any path could be is not read whole.
    writeFile(disc / ".layout", "PS2XDISC 1 10\nF 0 0 " + std::string(8 << 20, 'x'));
    // The 8 MiB name has no newline. Such a layout counts as no extraction at all, not as one that
    // lists too many files.
    EXPECT_EQ(verify().error, kNotExtracted);
}

// A run that was stopped must not pass for a good one, nor leave a file half mended.
TEST_F(DiscVerify, AStopRequestEndsTheRunAndLeavesTheTreeAsItWas) {
    std::string big = readFile(disc / "BIG.BIN");
    big[5] ^= 0x40;
    writeFile(disc / "BIG.BIN", big);
    const launcher::Verification found = verify();
    ASSERT_EQ(found.changed, std::vector<std::string>{"BIG.BIN"});

    // Set before the calls, so the result does not depend on how far a run gets before it notices
    // the request.
    const std::atomic<bool> stop{true};
    const launcher::Verification stopped = launcher::verifyDisc(disc.string(), progress, &stop);
    // Cancelling is told through error, which also makes good() false although no damage is
    // listed.
    EXPECT_EQ(stopped.error, launcher::kVerifyCancelled);
    EXPECT_FALSE(stopped.good());
    // The finding is real and the image is the right one, so the stop flag is what keeps BIG.BIN
    // from being repaired.
    const launcher::Verification unrepaired = launcher::repairDisc(image.string(), disc.string(), found, progress, &stop);
    EXPECT_EQ(unrepaired.repaired, 0u);
    EXPECT_FALSE(unrepaired.good());
    EXPECT_EQ(readFile(disc / "BIG.BIN"), big) << "a stopped repair rewrites nothing";
    for (const auto& entry : fs::recursive_directory_iterator(disc))
        EXPECT_EQ(entry.path().filename().string().find(".reparo-"), std::string::npos) << entry.path();
}

// Repair copies bytes from the image, so it must refuse one that is absent or differs from the one
// extracted, and keep the finding as it was.
TEST_F(DiscVerify, RepairNeedsTheImageTheTreeWasMadeFrom) {
    fs::remove(disc / "README.TXT");
    const launcher::Verification found = verify();
    ASSERT_EQ(found.missing, std::vector<std::string>{"README.TXT"});

    const fs::path moved = tmp / "moved.iso";
    // Renaming keeps the modification time, so once the image is moved back below, the hour added
    // there is what makes it another image.
    fs::rename(image, moved);
    struct Case {
        const char* what;
        std::string image;
        std::string error;
    } cases[] = {
        {"image gone", image.string(), kImageNeeded},
        {"no image chosen", "", kImageNeeded},
        {"a folder", tmp.path().string(), kImageNeeded},
    };
    for (const Case& c : cases) {
        const launcher::Verification result = launcher::repairDisc(c.image, disc.string(), found, progress);
        EXPECT_EQ(result.repair_error, c.error) << c.what;
        // A refused repair returns the damage it was given, so the summary still counts it instead
        // of showing the refusal alone.
        EXPECT_EQ(result.missing, found.missing) << c.what;
        EXPECT_EQ(result.repaired, 0u) << c.what;
        EXPECT_EQ(launcher::verificationSummary(result), "Problema em 1 de 5 arquivos: 1 faltando") << c.what;
    }
    fs::rename(moved, image);
    // The contents are unchanged: the refusal rests on the file's time, not on comparing bytes.
    fs::last_write_time(image, fs::last_write_time(image) + std::chrono::hours(1));
    EXPECT_EQ(launcher::repairDisc(image.string(), disc.string(), found, progress).repair_error, kOtherImage)
        << "an image touched since the extraction is not trusted";
    EXPECT_FALSE(fs::exists(disc / "README.TXT"));
}

// Without a stamp, a layout and matching checksums there is nothing to compare the files with, so
// the result is an error and not a list of damage.
TEST_F(DiscVerify, TreesWithoutUsableChecksumsAreNotJudged) {
    const std::string sums = readFile(disc / ".checksums");
    const std::string stamp = readFile(disc / ".extracted");
    // The edits break one rule at a time. "a line short" cuts at the newline before the last line;
    // "another path" turns the final .meta.bin into .meta.biX; "not hex" skips the 7 bytes of the
    // header line and 2 digits, then puts in "zz", so the width stays 16; "unknown format"
    // replaces just the 6 characters of the header.
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::string error;
    } cases[] = {
        {"no stamp", [&] { fs::remove(disc / ".extracted"); }, kNotExtracted},
        {"no layout", [&] { fs::remove(disc / ".layout"); }, kNotExtracted},
        {"no checksums", [&] { fs::remove(disc / ".checksums"); }, kNoChecksums},
        {"a line short", [&] { writeFile(disc / ".checksums", sums.substr(0, sums.rfind('\n', sums.size() - 2) + 1)); },
         kNoChecksums},
        {"another path", [&] { writeFile(disc / ".checksums", sums.substr(0, sums.size() - 2) + "X\n"); }, kNoChecksums},
        {"not hex", [&] { writeFile(disc / ".checksums", "XXH3 1\nzz" + sums.substr(9)); }, kNoChecksums},
        {"unknown format", [&] { writeFile(disc / ".checksums", "XXH9 1" + sums.substr(6)); }, kNoChecksums},
    };
    const std::string layout = readFile(disc / ".layout");
    for (const Case& c : cases) {
        c.damage();
        const launcher::Verification result = verify();
        // ran is true even when the run ended in an error; it tells that a verification took
        // place, not that it got a verdict.
        EXPECT_TRUE(result.ran) << c.what;
        EXPECT_EQ(result.error, c.error) << c.what;
        EXPECT_FALSE(result.good()) << c.what;
        EXPECT_EQ(launcher::verificationSummary(result), c.error) << c.what;
        // The three files are put back after a case, so the next one meets its own fault alone.
        // The final verify() confirms that nothing else was disturbed.
        writeFile(disc / ".checksums", sums);
        writeFile(disc / ".extracted", stamp);
        writeFile(disc / ".layout", layout);
    }
    EXPECT_TRUE(verify().good());
}

// The model's own steps, on the worker: verify, repair, and a new extraction forgets the finding.
TEST_F(DiscVerify, WorkerVerifiesAndRepairsForTheModel) {
    // The App gets the temporary root and finds the fixture's extraction below it; discReady()
    // confirms that before the worker is used.
    auto app = testing_support::startApp(tmp.path());
    app->settings.iso = image.string();
    ASSERT_TRUE(app->discReady());
    // Polls with a limit, so a worker that hangs fails the test instead of blocking it.
    // ASSERT_FALSE leaves just this lambda, and the test goes on after it.
    auto wait = [&](std::atomic<bool>& busy) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (busy && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(busy);
    };
    EXPECT_FALSE(app->lastVerification().ran);
    fs::remove(disc / "DATA/LEVEL1.DAT");
    // Before any run the report has its own text for "not verified", which differs from a result
    // without damage.
    EXPECT_EQ(launcher::gatherReport(*app, {}).last_verification, launcher::kNotVerified);
    app->startVerify();
    wait(app->verifying);
    EXPECT_EQ(app->lastVerification().missing, std::vector<std::string>{"DATA/LEVEL1.DAT"});
    EXPECT_EQ(app->verify_progress, 1.0);
    EXPECT_EQ(launcher::gatherReport(*app, {}).last_verification,
              "Problema em 1 de 5 arquivos: 1 faltando (DATA/LEVEL1.DAT)")
        << "the support report tells the last verification";

    app->startRepair();
    wait(app->verifying);
    EXPECT_TRUE(app->lastVerification().good()) << app->lastVerification().repair_error;
    EXPECT_EQ(app->lastVerification().repaired, 1u);

    // The last finding was good, so this new damage is unknown to the model when the repair
    // starts.
    writeFile(disc / "EMPTY.BIN", "now it has bytes");
    app->startRepair();  // with no damage known, a repair looks first
    wait(app->verifying);
    EXPECT_TRUE(app->lastVerification().good());
    EXPECT_EQ(readFile(disc / "EMPTY.BIN"), "");

    EXPECT_TRUE(app->verificationCurrent());
    // A failed extraction leaves the tree, and what is known about it, as they were.
    writeFile(tmp / "notes.iso", "not a disc");
    app->settings.iso = (tmp / "notes.iso").string();
    // Starting succeeds even with a file that is no disc image; the failure arrives later through
    // extractError().
    ASSERT_TRUE(app->startExtract());
    EXPECT_FALSE(app->verificationCurrent()) << "not while the tree may be replaced";
    wait(app->extracting);
    EXPECT_NE(app->extractError(), "");
    EXPECT_TRUE(app->verificationCurrent()) << "the tree it describes is still there";

    app->settings.iso = image.string();
    ASSERT_TRUE(app->startExtract());
    wait(app->extracting);
    EXPECT_EQ(app->extractError(), "");
    // The new tree replaced the verified one, so the old result no longer describes what is on
    // disk.
    EXPECT_FALSE(app->verificationCurrent()) << "a new tree has not been verified";
}

}  // namespace
