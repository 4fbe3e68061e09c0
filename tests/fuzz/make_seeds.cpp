// Writes the seeds of the fuzz corpora into a folder.
//   make_fuzz_seeds FOLDER            the hostile images of the test support,
//                                     sized for the extraction target's input limit,
//                                     and a small disc as a CD CHD, a hard-disk CHD
//                                     (chdman, compressed and not) and a cue sheet
//                                     with its raw .bin; a cue sheet naming a
//                                     device; volumes declared far past the image
//   make_fuzz_seeds --verify FOLDER   the small disc's .layout, .checksums and
//                                     .meta.bin, as they are and forged to reach
//                                     outside the tree, for the verification target
#include "fuzz/small_disc.h"
#include "launcher/disc/checksums.h"
#include "launcher/disc/disc.h"
#include "support/disc_containers.h"
#include "support/iso_image.h"
#include "support/temp_dir.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace hostile = testing_support::hostile;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// A disc of a given number of sectors, one folder and two files, for the
// containers: chdman needs a CD of some length, the cue seed a short one.
testing_support::IsoWriter containerDisc(std::uint32_t sectors) {
    testing_support::IsoWriter iso(sectors);
    iso.descriptor(20, 2048);
    iso.selfAndParent(20, 2048, 20);
    iso.record(20, "SYSTEM.CNF;1", 24, 30, false);
    iso.record(20, "SLUS_909.09;1", 25, 5000, false);
    iso.put(24, "BOOT2 = cdrom0:\\SLUS_909.09;1\r\n");
    std::string text;
    while (text.size() < 5000) text += "Velmora Quenth " + std::to_string(text.size()) + "\n";
    iso.put(25, text.substr(0, 5000));
    return iso;
}

int hostileImages(const fs::path& folder) {
    hostile::bomb(300, 64 << 10).save(folder / "bomb.iso");
    hostile::overlappingDirectories(60).save(folder / "overlapping.iso");
    hostile::nestedDirectories(200 << 10).save(folder / "nested.iso");
    hostile::forgedControlFiles().save(folder / "forged.iso");
    hostile::ruleBendingRecords().save(folder / "bent.iso");

    testing_support::TempDir work;
    // chdman 0.251 writes CD CHDs of under about 100 sectors that it cannot read back.
    const fs::path iso = work / "small.iso";
    containerDisc(120).save(iso);
    testing_support::chdman("createcd -i '" + iso.string() + "' -o '" + (folder / "small-cd.chd").string() + "'");
    testing_support::chdman("createhd -hs 4096 -i '" + iso.string() + "' -o '" + (folder / "small-hd.chd").string() + "'");
    // Stored as it is (no codec), so the fuzzer changes the disc's bytes in place.
    testing_support::chdman("createhd -c none -hs 4096 -i '" + iso.string() + "' -o '" +
                            (folder / "small-uncompressed.chd").string() + "'");
    // A cue sheet whose data file is a device, not a file.
    writeFile(folder / "special.cue", "FILE \"/dev/zero\" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n");
    // Volumes declared far larger than the image, as a file grown by truncate
    // would be: one a DVD could hold, one no disc could.
    for (const std::uint32_t declared : {4000000u, 5000000u}) {
        testing_support::IsoWriter sparse = containerDisc(40);
        for (int i = 0; i < 4; ++i) {
            sparse.bytes[16 * 2048 + 80 + i] = static_cast<std::uint8_t>(declared >> (8 * i));
            sparse.bytes[16 * 2048 + 87 - i] = static_cast<std::uint8_t>(declared >> (8 * i));
        }
        sparse.save(folder / ("declared-" + std::to_string(declared) + ".iso"));
    }
    // The cue seed carries its .bin, so its disc stays under the fuzzer's input limit.
    const fs::path tiny = work / "tiny.iso";
    containerDisc(40).save(tiny);
    const std::string bin = testing_support::rawSectors(readFile(tiny), testing_support::RawMode::mode2_form1);
    writeFile(folder / "small.cue", testing_support::cueSheet("disc.bin", "MODE2/2352") + std::string(1, '\0') + bin);
    return 0;
}

std::string joined(const std::string& layout, const std::string& sums, const std::string& meta) {
    return layout + fuzz_support::kPartSeparator + sums + fuzz_support::kPartSeparator + meta;
}

int verifySeeds(const fs::path& folder) {
    testing_support::TempDir scratch;
    const fs::path image = scratch / "image.iso";
    const testing_support::IsoWriter disc = fuzz_support::smallDisc();
    disc.save(image);
    std::atomic<double> progress{0.0};
    const fs::path tree = scratch / "recomp/disc";
    const std::string error = launcher::extractDisc(image.string(), tree.string(), progress);
    if (!error.empty()) {
        std::fprintf(stderr, "make_fuzz_seeds: %s\n", error.c_str());
        return 1;
    }
    const std::string layout = readFile(tree / ".layout");
    const std::string sums = readFile(tree / ".checksums");
    const std::string meta = readFile(tree / ".meta.bin");
    writeFile(folder / "as-extracted", joined(layout, sums, meta));

    // Lines whose checksum is right for the boot file's bytes, at paths that leave the tree.
    launcher::FileHasher hasher;
    hasher.update(disc.bytes.data() + 20 * 2048, 100);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hasher.digest()));
    // The file lines go before the map's two checksum lines, which then no longer match: both kinds of damage.
    const size_t map_lines = sums.rfind('\n', sums.rfind('\n', sums.size() - 2) - 1) + 1;
    const size_t m_lines = layout.find("\nM ") + 1;
    int n = 0;
    for (const char* path : {"LINK/outside.txt", "NOTES", "../outside.txt", "LINK/recomp/disc/SLUS_909.09"}) {
        const std::string line = std::string("F 20 100 ") + path + "\n";
        const std::string sum = std::string(hex) + " " + path + "\n";
        writeFile(folder / ("through-" + std::to_string(++n)),
                  joined(layout.substr(0, m_lines) + line + layout.substr(m_lines),
                         sums.substr(0, map_lines) + sum + sums.substr(map_lines), meta));
    }
    writeFile(folder / "meta-cut", joined(layout, sums, meta.substr(0, meta.size() / 2)));
    std::string moved = layout;
    const size_t m = moved.find("\nM ");
    if (m != std::string::npos) moved.replace(m + 3, 1, "9");
    writeFile(folder / "m-line-changed", joined(moved, sums, meta));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool verify = argc == 3 && std::string(argv[1]) == "--verify";
    if (argc != 2 && !verify) {
        std::fprintf(stderr, "usage: make_fuzz_seeds [--verify] FOLDER\n");
        return 2;
    }
    const fs::path folder = argv[argc - 1];
    fs::create_directories(folder);
    return verify ? verifySeeds(folder) : hostileImages(folder);
}
