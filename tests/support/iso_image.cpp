#include "support/iso_image.h"

#include "support/temp_dir.h"

#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

namespace testing_support {

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("command failed: " + command);
}

void makeIsoFromTree(const std::filesystem::path& tree, const std::filesystem::path& iso) {
    run("xorriso -as mkisofs -quiet -o '" + iso.string() + "' '" + tree.string() + "' >/dev/null 2>&1");
}

std::string randomBytes(size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string out(count, '\0');
    for (char& c : out) c = static_cast<char>(generator() & 0xFF);
    return out;
}

namespace {
void both32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
        p[7 - i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

std::vector<std::uint8_t> makeRecord(const std::string& id, std::uint32_t lba, std::uint32_t size, bool directory) {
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
    std::memcpy(pvd + 156, root.data(), 34);
    std::uint8_t* end = &bytes[17 * kSector];
    end[0] = 255;
    std::memcpy(end + 1, "CD001", 5);
}

void IsoWriter::record(std::uint32_t dir_lba, const std::string& identifier, std::uint32_t lba, std::uint32_t size,
                       bool directory) {
    rawRecord(dir_lba, makeRecord(identifier, lba, size, directory));
}

void IsoWriter::rawRecord(std::uint32_t dir_lba, const std::vector<std::uint8_t>& raw) {
    size_t& offset = cursor_[dir_lba];
    std::memcpy(&bytes[dir_lba * kSector + offset], raw.data(), raw.size());
    offset += raw.size();
}

void IsoWriter::selfAndParent(std::uint32_t dir_lba, std::uint32_t dir_size, std::uint32_t parent_lba) {
    record(dir_lba, std::string(1, '\0'), dir_lba, dir_size, true);
    record(dir_lba, std::string(1, '\1'), parent_lba, kSector, true);
}

void IsoWriter::put(std::uint32_t lba, const std::string& data) {
    std::memcpy(&bytes[lba * kSector], data.data(), data.size());
}

void IsoWriter::save(const std::filesystem::path& file) const {
    writeFile(file, std::string(bytes.begin(), bytes.end()));
}

}  // namespace testing_support
