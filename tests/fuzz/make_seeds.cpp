// Writes the seeds of the fuzz corpus into a folder, sized for the fuzzer's
// input limit: the hostile images of the test support, and a small disc as a
// CD CHD, a hard-disk CHD (chdman) and a cue sheet with its raw .bin.
//   make_fuzz_seeds FOLDER
#include "support/disc_containers.h"
#include "support/iso_image.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;
namespace hostile = testing_support::hostile;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// A disc of a few sectors: one folder, two files.
testing_support::IsoWriter smallDisc(std::uint32_t sectors) {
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
        return 2;
    }
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    hostile::bomb(300, 64 << 10).save(folder / "bomb.iso");
    hostile::overlappingDirectories(60).save(folder / "overlapping.iso");
    hostile::nestedDirectories(200 << 10).save(folder / "nested.iso");
    hostile::forgedControlFiles().save(folder / "forged.iso");
    hostile::ruleBendingRecords().save(folder / "bent.iso");

    testing_support::TempDir work;
    // chdman 0.251 writes CD CHDs of under about 100 sectors that it cannot read back.
    const fs::path iso = work / "small.iso";
    smallDisc(120).save(iso);
    testing_support::chdman("createcd -i '" + iso.string() + "' -o '" + (folder / "small-cd.chd").string() + "'");
    testing_support::chdman("createhd -hs 4096 -i '" + iso.string() + "' -o '" + (folder / "small-hd.chd").string() + "'");
    // The cue seed carries its .bin, so its disc stays under the fuzzer's input limit.
    const fs::path tiny = work / "tiny.iso";
    smallDisc(40).save(tiny);
    const std::string bin = testing_support::rawSectors(readFile(tiny), testing_support::RawMode::mode2_form1);
    writeFile(folder / "small.cue", testing_support::cueSheet("disc.bin", "MODE2/2352") + std::string(1, '\0') + bin);
    return 0;
}
