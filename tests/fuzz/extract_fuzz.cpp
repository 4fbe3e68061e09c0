// libFuzzer target: any byte string as a disc image must extract or fail with
// a message, without reading out of bounds, hanging, writing more than its
// bound, writing outside its own new tree, or harming the tree already there;
// a tree it makes holds exactly what writing its file list in order gives.
// Built without libFuzzer, replay_main.cpp feeds it files instead.
//
// The input is a plain image, a CHD (it starts with the CHD magic: header,
// hunk map and hunks all mutate), or a cue sheet: text starting with a cue
// command, then a zero byte, then the bytes of the "disc.bin" it may name.
#include "fuzz/work_folder.h"
#include "launcher/disc/disc.h"
#include "launcher/disc/reader.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace fs = std::filesystem;
using fuzz_support::slurp;
using fuzz_support::spit;

namespace {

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

bool ownFile(const std::string& path) {
    return path == ".layout" || path == ".meta.bin" || path == ".extracted" || path == ".checksums";
}

// The first two numbers of an "F" or "M" line and the rest after them.
void fields(const std::string& line, std::uint64_t& a, std::uint64_t& b, std::string& rest) {
    const size_t first = line.find(' ', 2);
    const size_t second = line.find(' ', first + 1);
    check(first != std::string::npos && second != std::string::npos, "a .layout line without its fields");
    a = std::stoull(line.substr(2, first - 2));
    b = std::stoull(line.substr(first + 1, second - first - 1));
    rest = line.substr(second + 1);
}

// The disc's bytes from offset on, as its reader gives them, to the end of a
// plain file's last sector when it ends inside one; empty past its end.
std::string discBytes(launcher::DiscReader& reader, std::uint64_t offset, std::uint64_t length) {
    if (length == 0 || offset + length > reader.byteSize()) return {};
    std::string bytes(length, '\0');
    check(reader.readBytes(offset, bytes.data(), static_cast<size_t>(length)), "the disc unreadable after it extracted");
    return bytes;
}

// What writing the file list in order gives: each path holds the disc's bytes
// of the last entry naming it. Every file of the tree is one of those and
// holds exactly them, whatever order the copies really ran in; .meta.bin
// holds the disc's sectors its "M" lines name.
void checkBytes(const fs::path& disc, launcher::DiscReader& reader) {
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> last;
    const std::string meta = slurp(disc / ".meta.bin");
    std::istringstream layout(slurp(disc / ".layout"));
    std::string line;
    std::getline(layout, line);
    while (std::getline(layout, line)) {
        std::uint64_t a = 0, b = 0;
        std::string rest;
        fields(line, a, b, rest);
        if (line[0] == 'F') {
            if (!ownFile(rest)) last[rest] = {a, b};
            continue;
        }
        const std::uint64_t offset = std::stoull(rest);
        check(a + b <= reader.sectorCount(), "an M run past the disc");
        check(offset + b * 2048 <= meta.size(), "an M run past .meta.bin");
        check(meta.compare(offset, b * 2048, discBytes(reader, a * 2048, b * 2048)) == 0, "an M run that is not the disc's");
    }
    for (const auto& [path, extent] : last) {
        const auto [lba, size] = extent;
        // An empty file's extent is never read, so its sector may be anything (mkisofs writes 0).
        check(size == 0 || lba * 2048 + size <= reader.byteSize(), "a file past the disc's end extracted");
        check(slurp(disc / path) == discBytes(reader, lba * 2048, size), "a file whose bytes are not the last entry's");
    }
    for (const auto& entry : fs::recursive_directory_iterator(disc)) {
        if (!entry.is_regular_file()) continue;
        const std::string path = entry.path().lexically_relative(disc).string();
        check(ownFile(path) || last.count(path) == 1, "a file no entry names");
    }
}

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
        fs::remove(fuzz_support::workFolder() / name, ec);
    }
    if (input.rfind("MComprHD", 0) == 0) {
        spit(fuzz_support::workFolder() / "image.chd", input);
        return fuzz_support::workFolder() / "image.chd";
    }
    for (const char* command : {"FILE ", "REM ", "TRACK "}) {
        if (input.rfind(command, 0) != 0) continue;
        const size_t split = input.find('\0');
        spit(fuzz_support::workFolder() / "image.cue", input.substr(0, split));
        if (split != std::string::npos) spit(fuzz_support::workFolder() / "disc.bin", input.substr(split + 1));
        return fuzz_support::workFolder() / "image.cue";
    }
    spit(fuzz_support::workFolder() / "image.iso", input);
    return fuzz_support::workFolder() / "image.iso";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const fs::path image = writeImage(std::string(reinterpret_cast<const char*>(data), size));
    const fs::path project = fuzz_support::workFolder() / "project";
    const fs::path disc = project / "recomp" / "disc";
    plantOldTree(disc);
    // The bound of a container is its disc's size, which a CHD's header caps.
    std::uint64_t disc_size = size;
    // The disc's own bytes, whatever container holds them, are what the files must hold.
    const launcher::OpenedDisc opened = launcher::openDisc(image.string());
    launcher::DiscReader* reader = opened.reader.get();
    if (reader) disc_size = std::max<std::uint64_t>(disc_size, reader->size());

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
        if (reader) checkBytes(disc, *reader);
    } else {
        check(slurp(disc / ".extracted") == kOldStamp && slurp(disc / kOldMarker) == "old", "a failed run harmed the old tree");
    }
    return 0;
}
