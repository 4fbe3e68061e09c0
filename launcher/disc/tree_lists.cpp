// Reading the extracted tree's control files, bounded so that no forged list
// costs more than a real disc could.
#include "launcher/disc/tree_lists.h"

#include "launcher/disc/checksums.h"
#include "launcher/disc/disc.h"
#include "launcher/disc/reader.h"
#include "launcher/platform/platform.h"
#include "launcher/platform/tree_path.h"
#include "launcher/runner_contract.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

namespace fs = std::filesystem;

namespace launcher {

namespace {

// .layout and .checksums hold a line per file; the extraction's own bounds keep them far below this.
// A .layout line holds two numbers and a path no longer than the system can open.
constexpr size_t kMaxPathLength = 4095;
// The smallest directory record that names a file: 33 bytes and a one-byte name.
constexpr std::uint64_t kSmallestRecord = 34;
// What the lists may cost in memory, as much as the extraction's walk may hold.
constexpr std::uint64_t kMaxListMemory = 128u << 20;

const char* const kNoChecksums =
    "Esta extra\u00e7\u00e3o n\u00e3o tem somas de verifica\u00e7\u00e3o v\u00e1lidas: use \"Extrair de novo\"";
const char* const kLayoutTooBig =
    "O mapa do disco (.layout) lista mais arquivos do que o disco comporta: use \"Extrair de novo\"";

bool parseNumber(std::string_view& line, std::uint64_t& value, int base = 10) {
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || space == 0) return false;
    const std::string field(line.substr(0, space));
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(field.c_str(), &end, base);
    if (errno != 0 || end != field.c_str() + field.size() || field[0] == '-' || field[0] == '+') return false;
    line.remove_prefix(space + 1);
    return true;
}

// Our own control files sit beside the image's files; an image file of the
// same name at the top can never be checked or rewritten there.
bool isControlFile(std::string_view path) {
    for (const char* name : {contract::kLayoutFile, contract::kMetaFile, contract::kStampFile, contract::kChecksumFile})
        if (path == name) return true;
    return false;
}

// Reads a file of the tree line by line through a small buffer, so a list of
// any size costs only its longest line; a line longer than any .layout line
// can be ends the reading.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}
    bool next(std::string& line) {
        line.clear();
        for (;;) {
            const size_t end = buffer_.find('\n', at_);
            if (end != std::string::npos) {
                line.assign(buffer_, at_, end - at_);
                at_ = end + 1;
                return true;
            }
            if (buffer_.size() - at_ > kMaxLine) return fail();
            buffer_.erase(0, at_);
            at_ = 0;
            char chunk[65536];
            const std::int64_t n = readSome(fd_, chunk, sizeof chunk);
            if (n < 0) return fail();
            if (n == 0) {
                // A last line without its line end still counts.
                if (buffer_.empty()) return false;
                line.swap(buffer_);
                return true;
            }
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    bool failed() const { return failed_; }

private:
    static constexpr size_t kMaxLine = kMaxPathLength + 64;
    bool fail() {
        failed_ = true;
        return false;
    }
    int fd_;
    std::string buffer_;
    size_t at_ = 0;
    bool failed_ = false;
};

// Two numbers and the rest of a line, as "F" and "M" lines and the header hold them.
bool wholeNumber(const std::string& text, std::uint64_t& value) {
    const std::string spaced = text + " ";
    std::string_view rest = spaced;
    return parseNumber(rest, value) && rest.empty();
}

}  // namespace

// .layout and .checksums, read side by side. Bounded by what the image the
// header names could hold: every file comes from a directory record of at
// least kSmallestRecord bytes inside it, and the lists cost at most what the
// extraction's own walk may hold.
TreeLists readTreeLists(const fs::path& disc) {
    TreeLists tree;
    FileDescriptor folder(openTreeFolder(disc));
    TreeProblem why = TreeProblem::none;
    FileDescriptor layout_fd(folder.valid() ? openTreeFile(folder.get(), contract::kLayoutFile, why) : -1);
    if (treeStamp(disc).empty() || !layout_fd.valid()) {
        tree.error = kNotExtracted;
        return tree;
    }
    FileDescriptor sums_fd(openTreeFile(folder.get(), contract::kChecksumFile, why));
    LineReader layout(layout_fd.get());
    LineReader sums(sums_fd.get());
    std::string line, sum_line;
    if (!sums_fd.valid() || !sums.next(sum_line) || sum_line != kChecksumHeader) {
        tree.error = kNoChecksums;
        return tree;
    }
    std::uint64_t sectors = 0;
    if (!layout.next(line) || line.rfind("PS2XDISC 1 ", 0) != 0 || !wholeNumber(line.substr(11), sectors) ||
        sectors > (std::uint64_t(1) << 40)) {
        tree.error = kNotExtracted;
        return tree;
    }
    const std::uint64_t most_files = sectors * kSectorSize / kSmallestRecord + 1;

    std::vector<TreeFile> all;
    std::uint64_t memory = 0;
    while (layout.next(line)) {
        if (line.rfind("F ", 0) != 0) continue;
        std::string_view rest = std::string_view(line).substr(2);
        TreeFile file;
        if (!parseNumber(rest, file.lba) || !parseNumber(rest, file.size)) {
            tree.error = kNotExtracted;
            return tree;
        }
        file.path = rest;
        memory += sizeof(TreeFile) + file.path.size();
        if (all.size() >= most_files || memory > kMaxListMemory) {
            tree.error = kLayoutTooBig;
            return tree;
        }
        // One checksum line per "F" line, same order, same path: anything else is not ours.
        std::string_view sum = sum_line;
        if (!sums.next(sum_line) || sum_line.size() < 18 || !parseNumber(sum = sum_line, file.checksum, 16) ||
            sum != file.path) {
            tree.error = kNoChecksums;
            return tree;
        }
        all.push_back(std::move(file));
    }
    if (layout.failed()) {
        tree.error = kNotExtracted;
        return tree;
    }
    // Then the map's own lines, in trees that have them; nothing else.
    std::uint64_t map_sums[2] = {0, 0};
    size_t map_lines = 0;
    for (const char* name : {contract::kLayoutFile, contract::kMetaFile}) {
        if (!sums.next(sum_line)) break;
        std::string_view sum = sum_line;
        if (!parseNumber(sum, map_sums[map_lines], 16) || sum != name) {
            tree.error = kNoChecksums;
            return tree;
        }
        ++map_lines;
    }
    if ((map_lines != 0 && map_lines != 2) || sums.next(sum_line) || sums.failed()) {
        tree.error = kNoChecksums;
        return tree;
    }
    tree.map_recorded = map_lines == 2;
    tree.layout_expected = map_sums[0];
    tree.meta_expected = map_sums[1];

    std::unordered_map<std::string, size_t> last;
    for (size_t i = 0; i < all.size(); ++i) last[all[i].path] = i;
    for (size_t i = 0; i < all.size(); ++i)
        // A path that leaves the tree stays in the list: the walk reports it as damage.
        if (last[all[i].path] == i && !isControlFile(all[i].path)) tree.files.push_back(std::move(all[i]));
    return tree;
}

void checkMap(const fs::path& disc, const TreeLists& tree, Verification& result) {
    if (!tree.map_recorded) return;
    FileDescriptor folder(openTreeFolder(disc));
    for (const auto& [name, expected] : {std::pair{contract::kLayoutFile, tree.layout_expected},
                                         std::pair{contract::kMetaFile, tree.meta_expected}}) {
        TreeProblem why = TreeProblem::none;
        FileDescriptor file(folder.valid() ? openTreeFile(folder.get(), name, why) : -1);
        const std::optional<std::uint64_t> sum = file.valid() ? fileChecksum(file.get()) : std::nullopt;
        if (!sum)
            result.missing.push_back(name);
        else if (*sum != expected)
            result.changed.push_back(name);
    }
    std::sort(result.missing.begin(), result.missing.end());
    std::sort(result.changed.begin(), result.changed.end());
}

}  // namespace launcher
