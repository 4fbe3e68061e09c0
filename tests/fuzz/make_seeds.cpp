// Writes the hostile images of the test support, sized for the fuzzer's input
// limit, into a folder: the seeds of the fuzz corpus.
//   make_fuzz_seeds FOLDER
#include "support/iso_image.h"

#include <cstdio>
#include <filesystem>

namespace hostile = testing_support::hostile;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    hostile::bomb(300, 64 << 10).save(folder / "bomb.iso");
    hostile::overlappingDirectories(60).save(folder / "overlapping.iso");
    hostile::nestedDirectories(200 << 10).save(folder / "nested.iso");
    hostile::forgedControlFiles().save(folder / "forged.iso");
    hostile::ruleBendingRecords().save(folder / "bent.iso");
    return 0;
}
