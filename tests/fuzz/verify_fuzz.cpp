// libFuzzer target: any .layout, .checksums and .meta.bin in an extracted
// tree (one input holds the three, split by kPartSeparator; a missing part
// keeps the tree's own file) must be verified and repaired without a crash or
// a hang, and without anything outside the disc folder being written: not
// through a link inside the tree, not through "..", not at an absolute path.
#include "fuzz/small_disc.h"
#include "fuzz/work_folder.h"
#include "launcher/disc/disc.h"
#include "launcher/disc/verify.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using fuzz_support::slurp;
using fuzz_support::spit;

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "verify_fuzz: %s\n", what);
    std::abort();
}

const char* const kOutside = "the player's file";

// The image and a tree extracted from it, made once per process.
const fs::path& pristineProject() {
    static const fs::path* project = [] {
        const fs::path image = fuzz_support::workFolder() / "image.iso";
        fuzz_support::smallDisc().save(image);
        auto* made = new fs::path(fuzz_support::workFolder() / "pristine");
        std::atomic<double> progress{0.0};
        check(launcher::extractDisc(image.string(), (*made / "recomp/disc").string(), progress).empty(),
              "the small disc does not extract");
        return made;
    }();
    return *project;
}

// Everything under the project but the disc folder, with its bytes.
std::string outsideListing(const fs::path& project) {
    std::string listing;
    for (auto it = fs::recursive_directory_iterator(project); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path() == project / "recomp/disc") {
            it.disable_recursion_pending();
            continue;
        }
        listing += it->path().string() + "\n";
        if (it->is_regular_file() && !it->is_symlink()) listing += slurp(it->path()) + "\n";
    }
    return listing;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const fs::path image = fuzz_support::workFolder() / "image.iso";
    const fs::path& pristine = pristineProject();
    const fs::path project = fuzz_support::workFolder() / "project";
    const fs::path disc = project / "recomp/disc";
    std::error_code ec;
    fs::remove_all(project, ec);
    fs::copy(pristine, project, fs::copy_options::recursive);
    spit(project / "outside.txt", kOutside);
    // Links a player's tools might leave: to a folder and to a file outside the tree.
    fs::create_directory_symlink("../..", disc / "LINK");
    fs::create_symlink("../../outside.txt", disc / "NOTES");
    const std::string before = outsideListing(project);
    const std::string image_before = slurp(image);

    const std::string input(reinterpret_cast<const char*>(data), size);
    const char* const names[] = {".layout", ".checksums", ".meta.bin"};
    size_t at = 0;
    for (const char* name : names) {
        if (at > input.size()) break;
        const size_t end = std::min(input.find(fuzz_support::kPartSeparator, at), input.size());
        spit(disc / name, input.substr(at, end - at));
        at = end + 1;
    }

    std::atomic<double> progress{0.0};
    const launcher::Verification found = launcher::verifyDisc(disc.string(), progress);
    check(progress >= 0.0 && progress <= 1.0, "verification progress outside 0..1");
    const launcher::Verification repaired = launcher::repairDisc(image.string(), disc.string(), found, progress);
    check(progress >= 0.0 && progress <= 1.0, "repair progress outside 0..1");
    check(found.error.empty() || !found.damaged(), "a tree that could not be read listed as damaged");
    if (repaired.error.empty() && repaired.repair_error.empty()) {
        const launcher::Verification again = launcher::verifyDisc(disc.string(), progress);
        check(!again.damaged(), "a repair that reported success left damage");
    }
    check(outsideListing(project) == before, "something outside the disc folder was written");
    check(fs::read_symlink(disc / "LINK", ec) == "../.." && fs::read_symlink(disc / "NOTES", ec) == "../../outside.txt",
          "a link of the tree was replaced");
    check(slurp(image) == image_before, "the image was written");
    return 0;
}
