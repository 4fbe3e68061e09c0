/*
 * Writes made-up disc images into a temporary folder, runs inspectImage on them and compares the
 * exists, valid and size fields and the exact Portuguese message. Most images are filler bytes in
 * which only the ISO identifier and the boot file's name are placed, while the test of cut copies
 * builds a volume descriptor with real sizes. Other tests cover paths that lead to no disc image,
 * refused permission and how much is read before the answer is known.
 */
#include "launcher/disc/disc.h"
#include "launcher/size_text.h"
#include "launcher/utf8_path.h"
#include "support/child.h"
#include "support/iso_image.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

const char* const kChoose = "Escolha a ISO do Velmora Quenth";
const char* const kNotFound = "Arquivo n\u00e3o encontrado";
const char* const kNotIso = "N\u00e3o \u00e9 uma imagem ISO 9660";
const char* const kWrongDisc = "ISO v\u00e1lida, mas n\u00e3o parece ser Velmora Quenth (SLUS-90909)";
const char* const kRightDisc = "Velmora Quenth (NTSC-U) \u00b7 SLUS-90909";

// size bytes of 'x' with "CD001" at 32,769 when asked and text placed at offset.
std::string image(size_t size, bool identifier, size_t offset = 0, const std::string& text = "") {
    std::string bytes(size, 'x');
    if (identifier) bytes.replace(0x8001, 5, "CD001");
    // The text must end within size: replace lengthens the string when the text runs past its end,
    // and throws when offset lies beyond it.
    if (!text.empty()) bytes.replace(offset, text.size(), text);
    return bytes;
}

struct CheckCase {
    const char* what;
    std::string bytes;
    const char* message;
    bool valid;
};

// The identifier fills bytes 32,769 to 32,773, yet 32,774 bytes are still too few and 32,775 are
// enough. At 0xFFFA the eleven-character name covers bytes 65,530 to 65,540 and so crosses 65,536.
// At 0x200000 - 11 its last byte is 2,097,151, the last one inside 2 MiB, while a name at 0x200010
// goes unseen.
TEST(DiscCheck, MessagesInTheOrderTheChecksRun) {
    TempDir tmp;
    const CheckCase cases[] = {
        {"one byte short", image(32774, true), kNotIso, false},
        {"just long enough, no boot file", image(32775, true), kWrongDisc, false},
        {"boot file in the first 2 MiB", image(40000, true, 39000, "SLUS_909.09"), kRightDisc, true},
        {"boot file before the identifier", image(40000, true, 3, "SLUS_909.09"), kRightDisc, true},
        {"boot file only past 2 MiB", image(0x200100, true, 0x200010, "SLUS_909.09"), kWrongDisc, false},
        {"boot file across two read steps", image(0x30000, true, 0xFFFA, "SLUS_909.09"), kRightDisc, true},
        {"boot file ending the window", image(0x200100, true, 0x200000 - 11, "SLUS_909.09"), kRightDisc, true},
        {"boot file in lower case", image(40000, true, 39000, "slus_909.09"), kWrongDisc, false},
        {"boot file without identifier", image(40000, false, 39000, "SLUS_909.09"), kNotIso, false},
        {"empty file", "", kNotIso, false},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(tmp / "disc.iso", c.bytes);
        launcher::IsoInfo info = launcher::inspectImage(launcher::toUtf8(tmp / "disc.iso"));
        EXPECT_TRUE(info.exists);
        EXPECT_EQ(info.valid, c.valid);
        EXPECT_EQ(info.size, c.bytes.size());
        EXPECT_EQ(info.message, c.message);
    }
}

// The files are 8 MiB, so reading one whole would go far over its limit. Only an image with the
// identifier but no boot file may cost the full 2 MiB window; the other two must be settled within
// 128 KiB.
TEST(DiscCheck, ReadsOnlyUpToTheAnswer) {
    TempDir tmp;
    writeFile(tmp / "game.iso", image(8 << 20, true, 40000, "SLUS_909.09"));
    writeFile(tmp / "other.iso", image(8 << 20, true));
    writeFile(tmp / "not-a-disc.iso", image(8 << 20, false));
    struct Read {
        const char* file;
        long long at_most;
    };
    for (const Read& r : {Read{"game.iso", 128 << 10}, Read{"other.iso", (2 << 20) + (64 << 10)},
                          Read{"not-a-disc.iso", 128 << 10}}) {
        SCOPED_TRACE(r.file);
        const long long before = testing_support::bytesReadSoFar();
        ASSERT_GE(before, 0);
        launcher::inspectImage(launcher::toUtf8(tmp / r.file));
        EXPECT_LE(testing_support::bytesReadSoFar() - before, r.at_most);
    }
}

TEST(DiscCheck, TypeByteBeforeTheIdentifierIsNotExamined) {
    TempDir tmp;
    std::string bytes = image(40000, true, 39000, "SLUS_909.09");
    bytes[0x8000] = '\x7f';
    writeFile(tmp / "disc.iso", bytes);
    EXPECT_TRUE(launcher::inspectImage(launcher::toUtf8(tmp / "disc.iso")).valid);
}

TEST(DiscCheck, PathsThatNameNoFile) {
    TempDir tmp;
    fs::create_directories(tmp / "folder.iso");
    std::error_code ec;
    fs::create_symlink(tmp / "nowhere.iso", tmp / "dangling.iso", ec);
    // Skipping leaves the whole test, so where links cannot be made the empty path and the missing
    // file go unchecked too.
    if (ec) GTEST_SKIP() << "no symbolic links here (Wine): " << ec.message();
    launcher::IsoInfo empty = launcher::inspectImage("");
    EXPECT_EQ(empty.message, kChoose);
    EXPECT_FALSE(empty.exists);
    EXPECT_EQ(empty.size, 0u);
    std::vector<std::pair<const char*, std::string>> cases = {
        {"folder.iso", "\u00c9 uma pasta, n\u00e3o uma imagem de disco"},
        {"missing.iso", kNotFound},
        {"dangling.iso", kNotFound},
    };
#ifndef _WIN32
    // Nothing writes to this FIFO, so a plain blocking open for reading would hang the test; the
    // answer has to come from the file's type.
    ASSERT_EQ(mkfifo((tmp / "fifo.iso").c_str(), 0644), 0);
    cases.push_back({"fifo.iso", "\u00c9 um FIFO, n\u00e3o uma imagem de disco"});
#endif
    for (const auto& [name, message] : cases) {
        launcher::IsoInfo info = launcher::inspectImage(launcher::toUtf8(tmp / name));
        EXPECT_EQ(info.message, message) << name;
        EXPECT_FALSE(info.exists) << name;
        EXPECT_EQ(info.size, 0u) << name;
    }
}

TEST(DiscCheck, LinksToAnImageAreFollowed) {
    TempDir tmp;
    writeFile(tmp / "real.iso", image(40000, true, 39000, "SLUS_909.09"));
    std::error_code ec;
    fs::create_symlink(tmp / "real.iso", tmp / "link.iso", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here (Wine): " << ec.message();
    EXPECT_TRUE(launcher::inspectImage(launcher::toUtf8(tmp / "link.iso")).valid);
}

// A copy that stopped early holds fewer sectors than its descriptor declares:
// said with both sizes, never taken for the game's disc.
TEST(DiscCheck, AnIncompleteImageSaysHowMuchItHas) {
    TempDir tmp;
    constexpr std::uint32_t kSectors = 2600;  // 5.1 MB
    testing_support::IsoWriter iso(kSectors);
    iso.descriptor(18, 2048);
    iso.record(18, "SLUS_909.09;1", 20, 5, false);
    iso.put(20, "boot!");
    // The volume space size and the logical block size, both-endian, as mastering tools write them.
    std::uint8_t* pvd = &iso.bytes[16 * 2048];
    // One copy fills bytes 80 to 83 with the low byte first, the other 87 down to 84. For 2600,
    // which is 0x0A28, bytes 80 and 87 get 0x28, 81 and 86 get 0x0A, and the rest get 0.
    for (int i = 0; i < 4; ++i) pvd[80 + i] = pvd[87 - i] = static_cast<std::uint8_t>(kSectors >> (8 * i));
    for (int i = 0; i < 2; ++i) pvd[128 + i] = pvd[131 - i] = static_cast<std::uint8_t>(2048 >> (8 * i));
    iso.save(tmp / "game.iso");
    const std::uint64_t whole = fs::file_size(tmp / "game.iso");
    // The uncut image must pass first, or the failures below could come from how it was built and
    // not from the cut.
    ASSERT_TRUE(launcher::inspectImage(launcher::toUtf8(tmp / "game.iso")).valid);

    struct Cut {
        std::uint64_t size;
        std::string have;
    };
    const std::uint64_t mb = 1 << 20;
    // The whole size is rounded up and the size at hand down, so a copy short by one sector still
    // shows two different numbers. For 2600 sectors, 5,324,800 bytes, the total is 6 MB, half
    // gives 2 MB and one sector less gives 5 MB.
    const std::string of = std::to_string((whole + mb - 1) / mb) + " MB";
    for (const Cut& cut : {Cut{whole / 2, std::to_string(whole / 2 / mb) + " MB"},
                           Cut{whole - 2048, std::to_string((whole - 2048) / mb) + " MB"}}) {
        writeFile(tmp / "cut.iso", testing_support::readFile(tmp / "game.iso").substr(0, cut.size));
        const launcher::IsoInfo info = launcher::inspectImage(launcher::toUtf8(tmp / "cut.iso"));
        EXPECT_TRUE(info.exists);
        EXPECT_FALSE(info.valid);
        EXPECT_EQ(info.size, cut.size);
        EXPECT_EQ(info.message, "A imagem est\u00e1 incompleta: tem " + cut.have + " de " + of);
    }
}

TEST(SizeText, AsThePlayerReadsThem) {
    EXPECT_EQ(launcher::megabytesText(0, false), "0 MB");
    EXPECT_EQ(launcher::megabytesText((5u << 20) - 1, false), "4 MB");
    EXPECT_EQ(launcher::megabytesText((5u << 20) - 1, true), "5 MB");
    EXPECT_EQ(launcher::megabytesText(std::uint64_t{4480} << 20, true), "4.480 MB");
    EXPECT_EQ(launcher::megabytesText(std::uint64_t{1234567} << 20, false), "1.234.567 MB");
}

#ifndef _WIN32
// The system's refusal is the reason given, for the player (root reads anything,
// so the check runs as an ordinary user).
TEST(DiscCheck, AnImageThePlayerMayNotReadSaysSo) {
    TempDir tmp;
    testing_support::writeBootImage(tmp / "game.iso", "SLUS_909.09");
    // The child may run under another user id, so the folder is opened to everybody and only the
    // file's own mode refuses the read.
    fs::permissions(tmp.path(), fs::perms::all);
    fs::permissions(tmp / "game.iso", fs::perms::owner_write);
    const testing_support::ChildResult run = testing_support::runInChild([&] {
        // The group is changed first, because a process that has given up root may no longer
        // change it. A failed switch exits with 2, which the status check below reports.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        const launcher::IsoInfo info = launcher::inspectImage(launcher::toUtf8(tmp / "game.iso"));
        return info.message + (info.exists ? " exists" : "") + (info.valid ? " valid" : "");
    });
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "Sem permiss\u00e3o para ler game.iso exists");
}
#endif

}  // namespace
