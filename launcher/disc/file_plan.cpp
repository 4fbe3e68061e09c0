#include "launcher/disc/file_plan.h"

#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace launcher {

namespace {

constexpr std::uint64_t kSector = 2048;

std::string piecesApart(const std::string& path) {
    return "A ISO guarda o arquivo " + path + " em partes separadas no disco, que o launcher n\u00e3o extrai";
}

}  // namespace

std::string planFiles(std::vector<FileRecord> records, FilePlan& plan) {
    plan = {};
    // Pieces of one file follow each other with one name; each but the last
    // is whole sectors, so back to back means the next starts where it ends.
    for (size_t i = 0; i < records.size(); ++i) {
        Entry entry{std::move(records[i].path), records[i].lba, records[i].size};
        std::uint64_t end_lba = std::uint64_t{entry.lba} + (std::uint64_t{entry.size} + kSector - 1) / kSector;
        bool more = records[i].more_extents;
        while (more && i + 1 < records.size() && records[i + 1].path == entry.path) {
            const FileRecord& piece = records[++i];
            if (entry.size % kSector != 0 || piece.lba != end_lba) return piecesApart(entry.path);
            entry.size += piece.size;
            end_lba = std::uint64_t{piece.lba} + (std::uint64_t{piece.size} + kSector - 1) / kSector;
            more = piece.more_extents;
        }
        plan.files.push_back(std::move(entry));
    }

    // The last record of each path is the one that stays.
    std::unordered_map<std::string_view, size_t> last;
    for (size_t i = 0; i < plan.files.size(); ++i) last[plan.files[i].path] = i;
    // Each extent is copied once, under the first surviving name that has it.
    std::map<std::pair<std::uint64_t, std::uint64_t>, size_t> copy_of_extent;
    plan.source.assign(plan.files.size(), 0);
    std::vector<bool> placed(plan.files.size(), false);
    for (size_t i = 0; i < plan.files.size(); ++i) {
        const Entry& entry = plan.files[i];
        if (last[entry.path] != i) continue;
        // An empty file shares nothing: it is created for itself.
        auto key = std::make_pair(std::uint64_t{entry.lba}, std::uint64_t{entry.size});
        auto found = entry.size == 0 ? copy_of_extent.end() : copy_of_extent.find(key);
        if (found == copy_of_extent.end()) {
            plan.copies.push_back(entry);
            plan.copy_bytes += entry.size;
            if (entry.size != 0) copy_of_extent.emplace(key, plan.copies.size() - 1);
            plan.source[i] = plan.copies.size() - 1;
        } else {
            plan.source[i] = found->second;
            plan.links.emplace_back(entry.path, found->second);
        }
        placed[i] = true;
    }
    for (size_t i = 0; i < plan.files.size(); ++i)
        if (!placed[i]) plan.source[i] = plan.source[last[plan.files[i].path]];
    return {};
}

}  // namespace launcher
