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

// Extracts the image into disc as the launcher does, nobody watching the
// progress: the error, empty when it succeeded.
std::string extract(const std::filesystem::path& image, const std::filesystem::path& disc);

// Writes bytes filled with a repeatable pseudo-random pattern.
std::string randomBytes(size_t count, unsigned seed);

class IsoWriter {
public:
    static constexpr std::uint32_t kSector = 2048;

    explicit IsoWriter(std::uint32_t sectors) : bytes(static_cast<size_t>(sectors) * kSector, 0) {}

    // Primary volume descriptor at sector 16 and the terminator at 17.
    void descriptor(std::uint32_t root_lba, std::uint32_t root_size);
    // Appends a directory record to the directory whose extent starts at dir_lba;
    // a record that would cross into the next sector starts that sector, as on real discs.
    // more_extents sets the multi-extent flag: the next record continues the file.
    void record(std::uint32_t dir_lba, const std::string& identifier, std::uint32_t lba, std::uint32_t size,
                bool directory, bool more_extents = false);
    // Appends arbitrary record bytes to that directory.
    void rawRecord(std::uint32_t dir_lba, const std::vector<std::uint8_t>& raw);
    // The "." and ".." records of a directory.
    void selfAndParent(std::uint32_t dir_lba, std::uint32_t dir_size, std::uint32_t parent_lba);
    void put(std::uint32_t lba, const std::string& data);
    // Writes the image, declaring its size in the descriptor unless bytes already declare one.
    void save(const std::filesystem::path& file) const;

    std::vector<std::uint8_t> bytes;

private:
    std::map<std::uint32_t, size_t> cursor_;
};

// A 3 MiB disc image whose root holds a small boot file of that name.
void writeBootImage(const std::filesystem::path& file, const std::string& boot_name);

// Images built to attack the extraction, each a few hundred KB to a few MB.
namespace hostile {
// records directory records in the root, all naming one extent of extent_bytes.
IsoWriter bomb(std::uint32_t records, std::uint32_t extent_bytes);
// As bomb, but each record one byte shorter than the last: extents that overlap without being one.
IsoWriter overlappingExtents(std::uint32_t records, std::uint32_t extent_bytes);
// count directories, each listing 20 empty files, whose extents all run to the end of the image.
IsoWriter overlappingDirectories(std::uint32_t count);
// Only nested directories, each extent running to the end of an image of about bytes.
IsoWriter nestedDirectories(std::uint32_t bytes);
// Root files named like the launcher's own files and an identifier holding a line feed; the
// last file lies past the end, so the run fails.
IsoWriter forgedControlFiles();
// A short record, a record crossing a sector boundary and an empty directory past the end,
// each followed by files that must still be found.
IsoWriter ruleBendingRecords();
}  // namespace hostile

}  // namespace testing_support
