// libFuzzer target: any byte string as a disc image must extract or fail with
// a message, without reading out of bounds, hanging or writing more than its
// bound; a tree it makes holds exactly what writing its file list in order
// gives. The tree is kept in memory (the extraction's own in-memory sink, the
// same code up to each write), so a core runs thousands of inputs a second;
// the tests cover what only the disk has (the swap, the old tree, links).
// Built without libFuzzer, replay_main.cpp feeds it files instead.
//
// The input is a plain image, a CHD (it starts with the CHD magic: header,
// hunk map and hunks all mutate), or a cue sheet: text starting with a cue
// command, then a zero byte, then the bytes of the "disc.bin" it may name.
#include "fuzz/work_folder.h"
#include "launcher/disc/disc.h"
#include "launcher/disc/reader.h"
#include "launcher/disc/tree_sink.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace fs = std::filesystem;
using fuzz_support::spit;

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "extract_fuzz: %s\n", what);
    std::abort();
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

std::string fileOf(const launcher::MemoryTree& tree, const std::string& path) {
    const auto found = tree.files.find(path);
    return found == tree.files.end() ? std::string() : found->second;
}

// The new tree: .layout is well formed, every "F" path is a file of the tree
// inside it, no name holds a control byte, and the bytes of the files (each
// extent once, however many names share it) stay within twice the image.
// What writing the file list in order gives: each path holds the disc's bytes
// of the last entry naming it, every file is one of those, and .meta.bin
// holds the disc's sectors its "M" lines name.
void checkTree(const launcher::MemoryTree& tree, launcher::DiscReader* reader, std::uint64_t image_size) {
    for (const auto& [path, bytes] : tree.files)
        for (char c : path) check(!controlByte(c), "a control byte in a name");
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> last;
    const std::string meta = fileOf(tree, ".meta.bin");
    std::istringstream layout(fileOf(tree, ".layout"));
    std::string line;
    check(std::getline(layout, line) && line.rfind("PS2XDISC 1 ", 0) == 0, "the header of .layout");
    while (std::getline(layout, line)) {
        check(line.rfind("F ", 0) == 0 || line.rfind("M ", 0) == 0, "a line of .layout that is neither F nor M");
        std::uint64_t a = 0, b = 0;
        std::string rest;
        fields(line, a, b, rest);
        if (line[0] == 'F') {
            check(!rest.empty(), "an F line without a path");
            for (const auto& part : fs::path(rest))
                check(part != "." && part != ".." && part != "/" && !part.empty(), "an F path that leaves its folder");
            check(tree.files.count(rest) == 1, "an F path that is not a file");
            if (!ownFile(rest)) last[rest] = {a, b};
            continue;
        }
        if (reader == nullptr) continue;
        const std::uint64_t offset = std::stoull(rest);
        check(a + b <= reader->sectorCount(), "an M run past the disc");
        check(offset + b * 2048 <= meta.size(), "an M run past .meta.bin");
        check(meta.compare(offset, b * 2048, discBytes(*reader, a * 2048, b * 2048)) == 0, "an M run that is not the disc's");
    }
    std::set<std::pair<std::uint64_t, std::uint64_t>> extents;
    std::uint64_t file_bytes = 0;
    for (const auto& [path, extent] : last) {
        const auto [lba, size] = extent;
        if (extents.insert(extent).second) file_bytes += size;
        if (reader == nullptr) continue;
        // An empty file's extent is never read, so its sector may be anything (mkisofs writes 0).
        check(size == 0 || lba * 2048 + size <= reader->byteSize(), "a file past the disc's end extracted");
        check(fileOf(tree, path) == discBytes(*reader, lba * 2048, size), "a file whose bytes are not the last entry's");
    }
    check(file_bytes <= 2 * image_size, "more bytes written than the bound");
    for (const auto& [path, bytes] : tree.files) check(ownFile(path) || last.count(path) == 1, "a file no entry names");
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
    // The bound of a container is its disc's size, which a CHD's header caps.
    std::uint64_t disc_size = size;
    // The disc's own bytes, whatever container holds them, are what the files must hold.
    const launcher::OpenedDisc opened = launcher::openDisc(image.string());
    launcher::DiscReader* reader = opened.reader.get();
    if (reader) disc_size = std::max<std::uint64_t>(disc_size, reader->size());

    launcher::MemoryTree tree;
    std::atomic<double> progress{0.0};
    const std::string error = launcher::extractToMemory(image.string(), tree, progress);
    check(progress >= 0.0 && progress <= 1.0, "progress outside 0..1");
    check(!error.empty() || fileOf(tree, ".extracted") == launcher::isoStamp(image.string()) + "\n", "the stamp of the image");
    if (error.empty()) checkTree(tree, reader, disc_size);
    return 0;
}
