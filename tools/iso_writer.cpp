// Layout: 16 empty sectors, the primary volume descriptor (16), the set
// terminator (17), the two path tables, every directory in breadth-first
// order, then the file contents, each from a sector of its own.
#include "tools/iso_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <system_error>

namespace iso {

namespace {

// Places on the disc are counted in these units; byte offsets are a sector number times this.
constexpr std::uint32_t kSector = 2048;

// A folder of the tree built from the file paths. It owns its subfolders, while parent and the
// File pointers are borrowed and must outlive it. The maps keep names sorted, which makes the
// layout the same for the same input.
struct Directory {
    std::string name;  // empty for the root
    Directory* parent = nullptr;
    std::map<std::string, std::unique_ptr<Directory>> folders;
    std::map<std::string, const File*> files;
    std::uint16_t number = 0;  // 1-based place in the path table
    // Stays 0 until imageBytes lays out the sectors; records made before that are good for
    // measuring alone.
    std::uint32_t lba = 0;
    std::uint32_t size = 0;  // whole sectors
};

// Rounds up: 0 bytes take 0 sectors, 2048 take 1 and 2049 take 2.
std::uint32_t sectorsFor(std::uint64_t bytes) { return static_cast<std::uint32_t>((bytes + kSector - 1) / kSector); }

// 0x0800 becomes 00 08 08 00.
void put16(std::string& out, size_t at, std::uint16_t v) {  // little-endian then big-endian
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
    out[at + 2] = static_cast<char>(v >> 8);
    out[at + 3] = static_cast<char>(v & 0xFF);
}

// Fills eight bytes, mirrored around the middle: 2048 becomes 00 08 00 00, then 00 00 08 00.
void put32(std::string& out, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<char>(v >> (8 * i));
        out[at + 7 - i] = static_cast<char>(v >> (8 * i));
    }
}

// Pads with spaces and cuts text longer than the field, so an empty text blanks it.
void putText(std::string& out, size_t at, size_t width, const std::string& text) {
    for (size_t i = 0; i < width; ++i) out[at + i] = i < text.size() ? text[i] : ' ';
}

std::string record(const std::string& identifier, std::uint32_t lba, std::uint32_t size, bool folder) {
    // Records have an even length, so an identifier of even length gets one padding byte: 7
    // characters give 40 bytes, 8 give 42.
    const size_t length = 33 + identifier.size() + (identifier.size() % 2 == 0 ? 1 : 0);
    std::string r(length, '\0');
    r[0] = static_cast<char>(length);
    put32(r, 2, lba);
    put32(r, 10, size);
    // The year counts from 1900, so 126 is 2026.
    const char when[7] = {126, 1, 1, 0, 0, 0, 0};  // 2026-01-01 00:00 UTC: the image is the same at every build
    std::memcpy(&r[18], when, sizeof when);
    // Bit 2 marks a directory.
    r[25] = folder ? 2 : 0;
    put16(r, 28, 1);  // volume sequence number
    r[32] = static_cast<char>(identifier.size());
    std::memcpy(&r[33], identifier.data(), identifier.size());
    return r;
}

using FilePlaces = std::map<const File*, std::uint32_t>;

// The records of one directory, sorted by identifier, none crossing a sector
// boundary, as the standard asks. Before the files have places their records
// say 0; the length is the same.
std::string directoryRecords(const Directory& dir, const FilePlaces& places) {
    // The root has no parent and names itself as its own.
    const Directory& parent = dir.parent != nullptr ? *dir.parent : dir;
    // Folders and files share one sorted map, because the directory lists them together. Files
    // enter with their ";1" already added, so the order is that of the identifiers as written.
    std::map<std::string, std::string> children;
    for (const auto& [name, folder] : dir.folders) children[name] = record(name, folder->lba, folder->size * kSector, true);
    for (const auto& [name, file] : dir.files) {
        const auto place = places.find(file);
        children[name + ";1"] = record(name + ";1", place == places.end() ? 0 : place->second,
                                       static_cast<std::uint32_t>(file->bytes.size()), false);
    }
    // The directory itself and its parent come first, under the one-byte identifiers 0 and 1.
    std::vector<std::string> records{record(std::string(1, '\0'), dir.lba, dir.size * kSector, true),
                                     record(std::string(1, '\1'), parent.lba, parent.size * kSector, true)};
    for (auto& [identifier, bytes] : children) records.push_back(std::move(bytes));
    std::string out;
    for (const std::string& r : records) {
        // With 2030 bytes written, a record of 42 would end at 2072, so zeros fill the sector up
        // to 2048 and the record starts the next one.
        if (out.size() % kSector + r.size() > kSector) out.resize(sectorsFor(out.size()) * kSector, '\0');
        out += r;
    }
    return out;
}

// Keeps empty parts: a leading, trailing or doubled slash, or an empty path, yields an empty
// string, which imageBytes looks for to refuse the path.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

// Needs the directories numbered already, since each entry names its parent by number. The byte
// order changes no length, so both tables take the same space.
std::string pathTable(const std::vector<Directory*>& order, bool big_endian) {
    std::string out;
    for (const Directory* dir : order) {
        const std::string name = dir->parent == nullptr ? std::string(1, '\0') : dir->name;
        std::string r(8 + name.size() + name.size() % 2, '\0');
        r[0] = static_cast<char>(name.size());
        // The root is number 1 and its own parent.
        const std::uint16_t parent = dir->parent == nullptr ? 1 : dir->parent->number;
        for (int i = 0; i < 4; ++i) r[2 + (big_endian ? 3 - i : i)] = static_cast<char>(dir->lba >> (8 * i));
        for (int i = 0; i < 2; ++i) r[6 + (big_endian ? 1 - i : i)] = static_cast<char>(parent >> (8 * i));
        std::memcpy(&r[8], name.data(), name.size());
        out += r;
    }
    return out;
}

}  // namespace

// Builds the tree, numbers the directories, measures and places everything, and then writes the
// bytes. An empty part in any path gives an empty string, which writeImage takes as failure.
std::string imageBytes(const std::string& volume_id, const std::vector<File>& files) {
    Directory root;
    for (const File& file : files) {
        std::vector<std::string> parts = splitPath(file.path);
        if (std::any_of(parts.begin(), parts.end(), [](const std::string& p) { return p.empty(); })) return {};
        Directory* dir = &root;
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            // Creates an empty slot the first time a folder is named and finds the same one
            // afterwards, so files with a common folder share it.
            auto& slot = dir->folders[parts[i]];
            if (!slot) {
                slot = std::make_unique<Directory>();
                slot->name = parts[i];
                slot->parent = dir;
            }
            dir = slot.get();
        }
        // A path listed twice keeps the later file.
        dir->files[parts.back()] = &file;
    }

    std::vector<Directory*> order{&root};  // breadth-first, as the path table lists them
    // The list grows while it is walked, and push_back may move its storage, so the loop goes by
    // index and not by iterator.
    for (size_t i = 0; i < order.size(); ++i) {
        order[i]->number = static_cast<std::uint16_t>(i + 1);
        for (auto& [name, folder] : order[i]->folders) order.push_back(folder.get());
    }

    // Sizes first (a record's length does not depend on the extents), then places.
    const std::uint32_t table_sectors = sectorsFor(pathTable(order, false).size());
    // With tables of one sector each, they take 18 and 19, and the root directory starts at 20.
    std::uint32_t next = 18 + 2 * table_sectors;
    for (Directory* dir : order) {
        // Never 0, as even an empty directory holds the records for itself and its parent.
        dir->size = sectorsFor(directoryRecords(*dir, {}).size());
        dir->lba = next;
        next += dir->size;
    }
    FilePlaces places;
    for (const Directory* dir : order)
        for (const auto& [name, file] : dir->files) {
            places[file] = next;
            // An empty file takes no sector, so the next file gets the same number; nothing is
            // copied for the empty one.
            next += sectorsFor(file->bytes.size());
        }

    // The zero fill already provides the 16 empty sectors and the padding after each table,
    // directory and file.
    std::string image(static_cast<size_t>(next) * kSector, '\0');
    const std::string l_table = pathTable(order, false);
    const std::string m_table = pathTable(order, true);
    std::memcpy(&image[18 * kSector], l_table.data(), l_table.size());
    std::memcpy(&image[(18 + table_sectors) * kSector], m_table.data(), m_table.size());
    for (const Directory* dir : order) {
        // Made again now that sizes and places are known; the length equals the one measured, so
        // it fits the sectors set aside.
        const std::string records = directoryRecords(*dir, places);
        std::memcpy(&image[static_cast<size_t>(dir->lba) * kSector], records.data(), records.size());
        for (const auto& [name, file] : dir->files)
            std::memcpy(&image[static_cast<size_t>(places[file]) * kSector], file->bytes.data(), file->bytes.size());
    }

    const size_t pvd = 16 * kSector;
    // Type 1 marks the primary descriptor.
    image[pvd] = 1;
    std::memcpy(&image[pvd + 1], "CD001", 5);
    image[pvd + 6] = 1;
    putText(image, pvd + 8, 32, "LINUX");
    putText(image, pvd + 40, 32, volume_id);
    // After the last file, next is the number of sectors in the whole image.
    put32(image, pvd + 80, next);
    put16(image, pvd + 120, 1);  // volume set size
    put16(image, pvd + 124, 1);  // volume sequence number
    put16(image, pvd + 128, kSector);
    put32(image, pvd + 132, static_cast<std::uint32_t>(l_table.size()));
    // Unlike the other numbers, each table's place is stored in one byte order: the little-endian
    // table's at 140, the big-endian one's at 148.
    for (int i = 0; i < 4; ++i) {
        image[pvd + 140 + i] = static_cast<char>((18u >> (8 * i)) & 0xFF);
        image[pvd + 148 + 3 - i] = static_cast<char>(((18u + table_sectors) >> (8 * i)) & 0xFF);
    }
    // The root's record is 33 + 1 = 34 bytes long, so it fills 156 to 189 exactly, up to the first
    // text field at 190.
    const std::string root_record = record(std::string(1, '\0'), root.lba, root.size * kSector, true);
    std::memcpy(&image[pvd + 156], root_record.data(), root_record.size());
    for (size_t field : {190, 318, 446, 574}) putText(image, pvd + field, 128, "");
    for (size_t field : {702, 739, 776}) putText(image, pvd + field, 37, "");
    // Sixteen "0" digits and a zero byte mean that the date is not given.
    for (size_t field : {813, 830, 847, 864}) putText(image, pvd + field, 16, std::string(16, '0'));
    image[pvd + 881] = 1;  // file structure version
    const size_t end = 17 * kSector;
    // Type 255 ends the set of descriptors.
    image[end] = static_cast<char>(255);
    std::memcpy(&image[end + 1], "CD001", 5);
    image[end + 6] = 1;
    return image;
}

bool writeImage(const std::filesystem::path& target, const std::string& volume_id, const std::vector<File>& files) {
    const std::string image = imageBytes(volume_id, files);
    if (image.empty()) return false;
    // Written beside the target and renamed at the end, so a failed write never leaves half an
    // image under the target's name.
    const std::filesystem::path partial = std::filesystem::path(target).concat(".partial");
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(image.data(), 1, image.size(), out) == image.size();
    // Closing flushes the last buffered bytes and can fail even when fwrite succeeded, so both
    // results count; fclose comes first in the test so that the file is closed either way.
    if (std::fclose(out) != 0 || !written) {
        std::remove(partial.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(partial, target, ec);
    return !ec;
}

}  // namespace iso
