/*
 * Lays out disc images in a flat byte buffer, one 2048-byte sector after another, and writes them
 * out in one go. A builder fixes the sector count first, calls descriptor for sectors 16 and 17,
 * then appends directory records and puts file contents at sectors it chose itself. Records and
 * contents are not compared, so an image can describe extents that overlap or do not exist. The
 * buffer does not grow: whatever is recorded or put must end inside it. save works on a copy, so a
 * writer can be changed and saved again.
 */
#include "support/iso_image.h"

#include "support/temp_dir.h"

#include "launcher/disc/disc.h"
#include "launcher/utf8_path.h"

#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <stdexcept>

namespace testing_support {

// Any status but zero counts as failure, also the one the shell gives when it cannot find the
// program.
void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("command failed: " + command);
}

void makeIsoFromTree(const std::filesystem::path& tree, const std::filesystem::path& iso) {
    // The tool's output is discarded, so the exception from run, which carries the whole command,
    // is what a failed test shows.
    run("xorriso -as mkisofs -quiet -o '" + launcher::toUtf8(iso) + "' '" + launcher::toUtf8(tree) + "' >/dev/null 2>&1");
}

std::string extract(const std::filesystem::path& image, const std::filesystem::path& disc) {
    std::atomic<double> progress{0.0};
    return launcher::extractDisc(launcher::toUtf8(image), launcher::toUtf8(disc), progress);
}

void writeBootImage(const std::filesystem::path& file, const std::string& boot_name) {
    // 1536 sectors of 2048 bytes make the 3 MiB. The root takes sector 18, the first after the
    // terminator, and the recorded size 5 is the length of "boot!".
    IsoWriter iso(1536);
    iso.descriptor(18, 2048);
    iso.record(18, boot_name + ";1", 20, 5, false);
    iso.put(20, "boot!");
    iso.save(file);
}

// The standard fixes the output of mt19937, so one seed gives the same bytes on every platform.
std::string randomBytes(size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string out(count, '\0');
    for (char& c : out) c = static_cast<char>(generator() & 0xFF);
    return out;
}

namespace {
// ISO 9660 stores such numbers twice, low byte first and then high byte first, in 8 bytes. 2048
// (0x800) becomes 00 08 00 00 00 00 08 00.
void both32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
        p[7 - i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

std::vector<std::uint8_t> makeRecord(const std::string& id, std::uint32_t lba, std::uint32_t size, bool directory) {
    // 33 fixed bytes, the identifier, and a pad byte when its length is even, so that records have
    // an even length: 6 characters give 40, 7 also give 40. The result must fit the single byte
    // r[0], so an identifier may have at most 221 bytes (254 in all).
    size_t length = 33 + id.size() + (id.size() % 2 == 0 ? 1 : 0);
    std::vector<std::uint8_t> r(length, 0);
    r[0] = static_cast<std::uint8_t>(length);
    both32(&r[2], lba);
    both32(&r[10], size);
    r[25] = directory ? 2 : 0;
    r[28] = 1;  // volume sequence number
    r[32] = static_cast<std::uint8_t>(id.size());
    std::memcpy(&r[33], id.data(), id.size());
    return r;
}
}  // namespace

void IsoWriter::descriptor(std::uint32_t root_lba, std::uint32_t root_size) {
    std::uint8_t* pvd = &bytes[16 * kSector];
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    std::vector<std::uint8_t> root = makeRecord(std::string(1, '\0'), root_lba, root_size, true);
    // The root's record is embedded in the descriptor. Its identifier is one zero byte, hence
    // exactly 33 + 1 = 34 bytes.
    std::memcpy(pvd + 156, root.data(), 34);
    std::uint8_t* end = &bytes[17 * kSector];
    end[0] = 255;
    std::memcpy(end + 1, "CD001", 5);
}

void IsoWriter::record(std::uint32_t dir_lba, const std::string& identifier, std::uint32_t lba, std::uint32_t size,
                       bool directory, bool more_extents) {
    std::vector<std::uint8_t> raw = makeRecord(identifier, lba, size, directory);
    if (more_extents) raw[25] |= 0x80;
    rawRecord(dir_lba, raw);
}

void IsoWriter::rawRecord(std::uint32_t dir_lba, const std::vector<std::uint8_t>& raw) {
    // A directory seen for the first time starts at offset 0. The offset counts from the
    // directory's first sector and may run on into the following ones.
    size_t& offset = cursor_[dir_lba];
    // With 2040 bytes used, a 40-byte record moves to 2048; with 2008 used it ends exactly at the
    // boundary and stays. The skipped bytes remain zero, which marks the end of a sector's
    // records.
    if (offset % kSector + raw.size() > kSector) offset = (offset / kSector + 1) * kSector;
    std::memcpy(&bytes[dir_lba * kSector + offset], raw.data(), raw.size());
    offset += raw.size();
}

// Identifiers of one byte, 0 and 1, stand for "." and "..". Call this before any other record of
// the directory, as they come first on a disc. The parent is declared one sector long, whatever
// its real size.
void IsoWriter::selfAndParent(std::uint32_t dir_lba, std::uint32_t dir_size, std::uint32_t parent_lba) {
    record(dir_lba, std::string(1, '\0'), dir_lba, dir_size, true);
    record(dir_lba, std::string(1, '\1'), parent_lba, kSector, true);
}

void IsoWriter::put(std::uint32_t lba, const std::string& data) {
    std::memcpy(&bytes[lba * kSector], data.data(), data.size());
}

void IsoWriter::save(const std::filesystem::path& file) const {
    std::string image(bytes.begin(), bytes.end());
    // The volume's size in sectors, as mastering tools declare it, unless a test forged one.
    unsigned char* pvd = reinterpret_cast<unsigned char*>(image.data()) + 16 * kSector;
    // Bytes 80 to 83 are the low-byte-first half of the volume size; one non-zero byte there means
    // the size was set by hand and is kept.
    const bool declared = image.size() >= 17 * kSector && (pvd[80] | pvd[81] | pvd[82] | pvd[83]) != 0;
    // An image cut off before the end of sector 16, or without a primary descriptor there, is
    // written exactly as it was built.
    if (image.size() >= 17 * kSector && pvd[0] == 1 && !declared)
        both32(pvd + 80, static_cast<std::uint32_t>(image.size() / kSector));
    writeFile(file, image);
}

namespace hostile {

IsoWriter bomb(std::uint32_t records, std::uint32_t extent_bytes) {
    // These records take 40 bytes; 42 and the extra sector leave room for the 8 bytes lost at each
    // sector's end. 1000 records reserve 22 sectors and fill 20.
    const std::uint32_t dir_sectors = (records * 42 + IsoWriter::kSector - 1) / IsoWriter::kSector + 1;
    const std::uint32_t data = 18 + dir_sectors;
    IsoWriter iso(data + (extent_bytes + IsoWriter::kSector - 1) / IsoWriter::kSector);
    iso.descriptor(18, dir_sectors * IsoWriter::kSector);
    for (std::uint32_t i = 0; i < records; ++i)
        iso.record(18, std::string("B").append(std::to_string(100000 + i)), data, extent_bytes, false);
    iso.put(data, randomBytes(extent_bytes, 7));
    return iso;
}

IsoWriter overlappingExtents(std::uint32_t records, std::uint32_t extent_bytes) {
    const std::uint32_t dir_sectors = (records * 42 + IsoWriter::kSector - 1) / IsoWriter::kSector + 1;
    const std::uint32_t data = 18 + dir_sectors;
    IsoWriter iso(data + (extent_bytes + IsoWriter::kSector - 1) / IsoWriter::kSector);
    iso.descriptor(18, dir_sectors * IsoWriter::kSector);
    // records must not exceed extent_bytes, or the unsigned size wraps around. All start at the
    // same sector, but no two have the same size.
    for (std::uint32_t i = 0; i < records; ++i)
        iso.record(18, "O" + std::to_string(100000 + i), data, extent_bytes - i, false);
    iso.put(data, randomBytes(extent_bytes, 7));
    return iso;
}

IsoWriter overlappingDirectories(std::uint32_t count) {
    IsoWriter iso(18 + count);
    iso.descriptor(18, count * IsoWriter::kSector);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t lba = 18 + i;
        // Each directory's first record names the directory itself. With count 3 the sizes are
        // 6144, 4096 and 2048 bytes, so the root's extent covers the records of all three.
        iso.record(lba, std::string("D").append(std::to_string(i)), lba, (count - i) * IsoWriter::kSector, true);
        for (int f = 0; f < 20; ++f) iso.record(lba, std::string("F").append(std::to_string(f)), 0, 0, false);
    }
    return iso;
}

IsoWriter nestedDirectories(std::uint32_t bytes) {
    // The first 18 sectors are not directories: 1 MiB is 512 sectors and gives 494 of them. bytes
    // must cover at least those 18 sectors, or the subtraction wraps.
    const std::uint32_t count = bytes / IsoWriter::kSector - 18;
    IsoWriter iso(18 + count);
    iso.descriptor(18, count * IsoWriter::kSector);
    // Sector 18 + i names sector 19 + i. The last sector gets no record, which ends the chain.
    for (std::uint32_t i = 0; i + 1 < count; ++i)
        iso.record(18 + i, std::string("N").append(std::to_string(i)), 19 + i, (count - i - 1) * IsoWriter::kSector,
                   true);
    return iso;
}

IsoWriter forgedControlFiles() {
    IsoWriter iso(30);
    iso.descriptor(18, IsoWriter::kSector);
    iso.record(18, ".extracted;1", 20, 4, false);
    iso.record(18, ".layout;1", 21, 13, false);
    iso.record(18, ".meta.bin;1", 22, 5, false);
    iso.record(18, ".checksums;1", 22, 5, false);
    iso.record(18, "EVIL\nM 16 1 0;1", 23, 4, false);
    iso.record(18, "SUB", 19, IsoWriter::kSector, true);
    iso.record(19, ".layout;1", 21, 13, false);  // harmless below the root
    iso.record(18, "ZLAST.BIN;1", 500, 4, false);
    iso.put(20, "1 1\n");
    iso.put(21, "PS2XDISC 1 1\n");
    iso.put(22, "forge");
    iso.put(23, "evil");
    return iso;
}

IsoWriter ruleBendingRecords() {
    IsoWriter iso(40);
    iso.descriptor(18, 2 * IsoWriter::kSector);
    std::vector<std::uint8_t> short_record(20, 0);
    // Shorter than the 33 fixed bytes a record needs.
    short_record[0] = 20;
    iso.rawRecord(18, short_record);
    iso.record(18, "AFTER.SHT;1", 30, 5, false);
    iso.record(18, "EMPTY", 1000, 0, true);  // length 0, extent past the end
    iso.record(18, "AFTER.EMP;1", 31, 5, false);
    // "." records fill the sector up to 20 bytes before its end, where the next record starts.
    for (size_t used = 20 + 44 + 38 + 44; used < IsoWriter::kSector - 20;) {
        // From 146 bytes used, seven fillers of 255 bytes and one of 97 reach 2028, exactly 20
        // before the end.
        const size_t length = std::min<size_t>(255, IsoWriter::kSector - 20 - used);
        std::vector<std::uint8_t> filler(length, 0);
        filler[0] = static_cast<std::uint8_t>(length);
        filler[32] = 1;
        iso.rawRecord(18, filler);
        used += length;
    }
    // A record that starts 20 bytes before the end of the first sector and runs into the second.
    std::vector<std::uint8_t> crossing(40, 0);
    crossing[0] = 40;
    crossing[2] = 32;  // extent at sector 32
    crossing[10] = 5;  // 5 bytes
    crossing[32] = 6;
    std::memcpy(&crossing[33], "CROSS;", 6);
    // Copied straight into the buffer, because rawRecord would move it to the next sector. The
    // cursor stays at 2028, so a later record call for this directory would overwrite the second
    // half.
    std::memcpy(&iso.bytes[18 * IsoWriter::kSector + IsoWriter::kSector - 20], crossing.data(), crossing.size());
    // Records continue right after it, in the second sector.
    std::uint32_t at = 19 * IsoWriter::kSector + 20;
    std::vector<std::uint8_t> next(44, 0);
    next[0] = 44;
    next[2] = 33;
    next[10] = 5;
    next[32] = 11;
    std::memcpy(&next[33], "AFTER.CRS;1", 11);
    std::memcpy(&iso.bytes[at], next.data(), next.size());
    iso.put(30, "short");
    iso.put(31, "empty");
    iso.put(32, "cross");
    iso.put(33, "after");
    return iso;
}

}  // namespace hostile

}  // namespace testing_support
