// Disc images for tests: real ones made by xorriso from a folder tree, and
// hand-made ones whose directory records can be as broken as a test needs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// Runs a shell command; throws when it fails.
void run(const std::string& command);

// ISO 9660 image of a folder tree, made by xorriso (with Rock Ridge, as discs usually are).
void makeIsoFromTree(const std::filesystem::path& tree, const std::filesystem::path& iso);

// Writes bytes filled with a repeatable pseudo-random pattern.
std::string randomBytes(size_t count, unsigned seed);

class IsoWriter {
public:
    static constexpr std::uint32_t kSector = 2048;

    explicit IsoWriter(std::uint32_t sectors) : bytes(static_cast<size_t>(sectors) * kSector, 0) {}

    // Primary volume descriptor at sector 16 and the terminator at 17.
    void descriptor(std::uint32_t root_lba, std::uint32_t root_size);
    // Appends a directory record to the directory whose extent starts at dir_lba.
    void record(std::uint32_t dir_lba, const std::string& identifier, std::uint32_t lba, std::uint32_t size,
                bool directory);
    // Appends arbitrary record bytes to that directory.
    void rawRecord(std::uint32_t dir_lba, const std::vector<std::uint8_t>& raw);
    // The "." and ".." records of a directory.
    void selfAndParent(std::uint32_t dir_lba, std::uint32_t dir_size, std::uint32_t parent_lba);
    void put(std::uint32_t lba, const std::string& data);
    void save(const std::filesystem::path& file) const;

    std::vector<std::uint8_t> bytes;

private:
    std::map<std::uint32_t, size_t> cursor_;
};

}  // namespace testing_support
