// The ISO writer behind the demo disc: its images are read alike by another
// reader (bsdtar) and by the launcher's own check and extraction.
#include "launcher/disc/disc.h"
#include "support/iso_image.h"
#include "support/temp_dir.h"
#include "tools/iso_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <set>

namespace fs = std::filesystem;
using testing_support::randomBytes;
using testing_support::readFile;
using testing_support::TempDir;

namespace {

std::string commandOutput(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// A boot file and its SYSTEM.CNF, files of 0, 1, 2048 and 2049 bytes, three
// levels of folders and a folder whose records fill more than one sector.
std::vector<iso::File> sampleFiles() {
    std::vector<iso::File> files = {
        {"SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_909.09;1\r\n"},
        {"SLUS_909.09", "\177ELF" + randomBytes(5000, 1)},
        {"EMPTY.BIN", ""},
        {"A/ONE.BIN", "x"},
        {"A/B/SECTOR.BIN", randomBytes(2048, 2)},
        {"A/B/C/OVER.BIN", randomBytes(2049, 3)},
    };
    for (int i = 0; i < 120; ++i) files.push_back({"MANY/FILE" + std::to_string(100 + i) + ".DAT", randomBytes(i, 10 + i)});
    return files;
}

TEST(IsoWriter, AnotherReaderAndTheLauncherFindEveryFileWithItsBytes) {
    TempDir tmp;
    const std::vector<iso::File> files = sampleFiles();
    const fs::path image = tmp / "sample.iso";
    ASSERT_TRUE(iso::writeImage(image, "SAMPLE", files));
    EXPECT_FALSE(fs::exists(tmp / "sample.iso.partial"));
    EXPECT_EQ(fs::file_size(image) % 2048, 0u);

    std::set<std::string> listed;
    std::string listing = commandOutput("bsdtar -tf '" + image.string() + "' 2>&1");
    for (size_t start = 0, end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1)
        listed.insert(listing.substr(start, end - start));
    for (const iso::File& file : files) {
        EXPECT_TRUE(listed.count(file.path)) << file.path << " missing from bsdtar's listing:\n" << listing;
        if (file.path.rfind("MANY/", 0) == 0) continue;  // one read per file: the sample's few are enough
        EXPECT_EQ(commandOutput("bsdtar -xOf '" + image.string() + "' '" + file.path + "'"), file.bytes) << file.path;
    }

    const launcher::IsoInfo info = launcher::inspectImage(image.string());
    EXPECT_TRUE(info.valid) << info.message;
    std::atomic<double> progress{0.0};
    const fs::path disc = tmp / "recomp" / "disc";
    ASSERT_EQ(launcher::extractDisc(image.string(), disc.string(), progress), "");
    for (const iso::File& file : files) EXPECT_EQ(readFile(disc / file.path), file.bytes) << file.path;
}

TEST(IsoWriter, RefusesPathsThatNameNoFile) {
    for (const std::string path : {"", "/ABS.BIN", "A//B.BIN", "A/"}) {
        EXPECT_TRUE(iso::imageBytes("BAD", {{path, "x"}}).empty()) << path;
        TempDir tmp;
        EXPECT_FALSE(iso::writeImage(tmp / "bad.iso", "BAD", {{path, "x"}})) << path;
        EXPECT_FALSE(fs::exists(tmp / "bad.iso")) << path;
    }
}

}  // namespace
