// libFuzzer target: any byte string as a disc image must extract or fail with
// a message, without reading out of bounds, hanging, writing more than its
// bound, writing outside its own new tree, or harming the tree already there.
// Built without libFuzzer, replay_main.cpp feeds it files instead.
//
// The input is a plain image, a CHD (it starts with the CHD magic: header,
// hunk map and hunks all mutate), or a cue sheet: text starting with a cue
// command, then a zero byte, then the bytes of the "disc.bin" it may name.
#include "launcher/disc/disc.h"
#include "launcher/disc/reader.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

const fs::path& workFolder() {
    static const fs::path folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/extract-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(workFolder(), ec);
        });
        return fs::path(pattern);
    }();
    return folder;
}

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void spit(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "extract_fuzz: %s\n", what);
    std::abort();
}

// A ready tree from an earlier image, which a failed run must leave as it is.
// Its marker holds a control byte, a name no extraction can make.
const char* const kOldStamp = "1 1\n";
const char* const kOldMarker = "OLD\x01";
void plantOldTree(const fs::path& disc) {
    std::error_code ec;
    fs::remove_all(disc, ec);
    fs::create_directories(disc);
    spit(disc / kOldMarker, "old");
    spit(disc / ".layout", "PS2XDISC 1 0\n");
    spit(disc / ".extracted", kOldStamp);
}

bool controlByte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// The new tree: its .layout is well formed, every "F" path is a regular file
// inside it, no name holds a control byte, no symbolic link, and the files'
// bytes (each file once, however many names it has) stay within twice the image.
void checkNewTree(const fs::path& disc, std::uint64_t image_size) {
    std::uintmax_t file_bytes = 0;
    std::set<ino_t> inodes;
    for (const auto& entry : fs::recursive_directory_iterator(disc)) {
        check(!entry.is_symlink(), "a link in the new tree");
        const std::string name = entry.path().filename().string();
        for (char c : name) check(!controlByte(c), "a control byte in a name");
        const bool own = entry.path().parent_path() == disc &&
                         (name == ".layout" || name == ".meta.bin" || name == ".extracted");
        // Names linked to one file cost the disk once.
        struct stat info {};
        if (entry.is_regular_file() && !own && ::stat(entry.path().c_str(), &info) == 0 && inodes.insert(info.st_ino).second)
            file_bytes += static_cast<std::uintmax_t>(info.st_size);
    }
    check(file_bytes <= 2 * static_cast<std::uintmax_t>(image_size), "more bytes written than the bound");
    std::istringstream layout(slurp(disc / ".layout"));
    std::string line;
    check(std::getline(layout, line) && line.rfind("PS2XDISC 1 ", 0) == 0, "the header of .layout");
    while (std::getline(layout, line)) {
        check(line.rfind("F ", 0) == 0 || line.rfind("M ", 0) == 0, "a line of .layout that is neither F nor M");
        if (line[0] != 'F') continue;
        const size_t path_at = line.find(' ', line.find(' ', 2) + 1) + 1;
        const std::string path = line.substr(path_at);
        check(!path.empty(), "an F line without a path");
        for (const auto& part : fs::path(path))
            check(part != "." && part != ".." && part != "/" && !part.empty(), "an F path that leaves its folder");
        check(fs::is_regular_file(fs::symlink_status(disc / path)), "an F path that is not a file");
    }
}

// Writes the input as the file a player would choose, and what it names.
fs::path writeImage(const std::string& input) {
    for (const char* name : {"image.iso", "image.chd", "image.cue", "disc.bin"}) {
        std::error_code ec;
        fs::remove(workFolder() / name, ec);
    }
    if (input.rfind("MComprHD", 0) == 0) {
        spit(workFolder() / "image.chd", input);
        return workFolder() / "image.chd";
    }
    for (const char* command : {"FILE ", "REM ", "TRACK "}) {
        if (input.rfind(command, 0) != 0) continue;
        const size_t split = input.find('\0');
        spit(workFolder() / "image.cue", input.substr(0, split));
        if (split != std::string::npos) spit(workFolder() / "disc.bin", input.substr(split + 1));
        return workFolder() / "image.cue";
    }
    spit(workFolder() / "image.iso", input);
    return workFolder() / "image.iso";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const fs::path image = writeImage(std::string(reinterpret_cast<const char*>(data), size));
    const fs::path project = workFolder() / "project";
    const fs::path disc = project / "recomp" / "disc";
    plantOldTree(disc);
    // The bound of a container is its disc's size, which a CHD's header caps.
    std::uint64_t disc_size = size;
    if (const launcher::OpenedDisc opened = launcher::openDisc(image.string()); opened.reader)
        disc_size = std::max<std::uint64_t>(disc_size, opened.reader->size());

    std::atomic<double> progress{0.0};
    const std::string error = launcher::extractDisc(image.string(), disc.string(), progress);
    check(progress >= 0.0 && progress <= 1.0, "progress outside 0..1");
    // Nothing may stay beside the disc folder: the new tree was swapped in or removed.
    for (const auto& entry : fs::directory_iterator(project / "recomp"))
        check(entry.path() == disc, "something left beside the disc folder");
    check(fs::directory_iterator(project)->path() == project / "recomp", "something beside recomp");
    if (error.empty()) {
        check(slurp(disc / ".extracted") == launcher::isoStamp(image.string()) + "\n", "the stamp of the image");
        check(!fs::exists(disc / kOldMarker), "the old tree mixed into the new one");
        checkNewTree(disc, disc_size);
    } else {
        check(slurp(disc / ".extracted") == kOldStamp && slurp(disc / kOldMarker) == "old", "a failed run harmed the old tree");
    }
    return 0;
}
