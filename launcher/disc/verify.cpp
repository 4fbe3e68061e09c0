// Verification and repair of the extracted disc against the checksums taken
// while extracting.
//
// [SECTION] Hashing and the checksum file
// [SECTION] Reading the tree's control files
// [SECTION] Verification
// [SECTION] Repair
// [SECTION] Messages
#include "launcher/disc/verify.h"

#include "launcher/disc/disc.h"
#include "launcher/disc/reader.h"
#include "launcher/file_io.h"
#include "launcher/platform/platform.h"
#include "launcher/platform/tree_path.h"
#include "launcher/runner_contract.h"
#include "launcher/utf8_path.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <xxhash.h>

namespace fs = std::filesystem;

namespace launcher {

namespace {

constexpr std::string_view kChecksumHeader = "XXH3 1";
// .layout and .checksums hold a line per file; the extraction's own bounds keep them far below this.
// A .layout line holds two numbers and a path no longer than the system can open.
constexpr size_t kMaxPathLength = 4095;
// The smallest directory record that names a file: 33 bytes and a one-byte name.
constexpr std::uint64_t kSmallestRecord = 34;
// What the lists may cost in memory, as much as the extraction's walk may hold.
constexpr std::uint64_t kMaxListMemory = 128u << 20;

const char* const kNotExtracted =
    "Nenhuma extra\u00e7\u00e3o completa em recomp/disc: extraia a ISO primeiro";
const char* const kNoChecksums =
    "Esta extra\u00e7\u00e3o n\u00e3o tem somas de verifica\u00e7\u00e3o v\u00e1lidas: use \"Extrair de novo\"";
const char* const kOtherImage = "A ISO escolhida n\u00e3o \u00e9 a da extra\u00e7\u00e3o: use \"Extrair de novo\"";
const char* const kLayoutTooBig =
    "O mapa do disco (.layout) lista mais arquivos do que o disco comporta: use \"Extrair de novo\"";
const char* const kStillDamaged = "A ISO n\u00e3o consertou todos os arquivos: use \"Extrair de novo\"";

}  // namespace

// [SECTION] Hashing and the checksum file

FileHasher::FileHasher() : state_(XXH3_createState()) { reset(); }
FileHasher::~FileHasher() { XXH3_freeState(state_); }
void FileHasher::reset() { XXH3_64bits_reset(state_); }
void FileHasher::update(const void* bytes, size_t length) { XXH3_64bits_update(state_, bytes, length); }
std::uint64_t FileHasher::digest() const { return XXH3_64bits_digest(state_); }

std::string checksumText(const std::vector<std::string>& paths, const std::vector<std::uint64_t>& checksums) {
    std::string text = std::string(kChecksumHeader) + "\n";
    char hex[17];
    for (size_t i = 0; i < paths.size() && i < checksums.size(); ++i) {
        std::snprintf(hex, sizeof hex, "%016" PRIx64, checksums[i]);
        text += hex;
        text += ' ';
        text += paths[i];
        text += '\n';
    }
    return text;
}

namespace {

// The checksum of a whole file of the tree, read in pieces; nothing when it cannot be read.
std::optional<std::uint64_t> fileChecksum(int fd) {
    FileHasher hasher;
    char buffer[65536];
    for (;;) {
        const std::int64_t n = readSome(fd, buffer, sizeof buffer);
        if (n < 0) return std::nullopt;
        if (n == 0) return hasher.digest();
        hasher.update(buffer, static_cast<size_t>(n));
    }
}

std::string mapLine(std::uint64_t checksum, const char* name) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, checksum);
    return std::string(hex) + " " + name + "\n";
}

}  // namespace

std::string writeChecksums(const std::string& disc_dir, const std::vector<std::string>& paths,
                           const std::vector<std::uint64_t>& checksums) {
    const std::string name = contract::kChecksumFile;
    // The disc map too, after the files: the game reads its sectors through .layout and .meta.bin.
    std::string text = checksumText(paths, checksums);
    const FileDescriptor folder(openTreeFolder(fromUtf8(disc_dir)));
    for (const char* map : {contract::kLayoutFile, contract::kMetaFile}) {
        TreeProblem why = TreeProblem::none;
        FileDescriptor fd(folder.valid() ? openTreeFile(folder.get(), map, why) : -1);
        const std::optional<std::uint64_t> sum = fd.valid() ? fileChecksum(fd.get()) : std::nullopt;
        if (!sum) return "Falha ao ler " + std::string(map);
        text += mapLine(*sum, map);
    }
    if (!writeFileAtomically(fromUtf8(disc_dir) / name, text)) return "Falha ao gravar " + name;
    return {};
}

namespace {

// [SECTION] Reading the tree's control files

struct TreeFile {
    std::string path;
    std::uint64_t lba = 0;
    std::uint64_t size = 0;
    std::uint64_t checksum = 0;
};

// The files as they stand on disk: when two "F" lines share a path, the later
// one was written over the earlier and is the one to check. The map's own
// checksums, when the tree has them, are checked beside the files.
struct Tree {
    std::vector<TreeFile> files;
    std::string error;
    bool map_recorded = false;  // trees of older launchers have no checksums of the map
    std::uint64_t layout_expected = 0, meta_expected = 0;
};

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

// .layout and .checksums, read side by side. Bounded by what the image the
// header names could hold: every file comes from a directory record of at
// least kSmallestRecord bytes inside it, and the lists cost at most what the
// extraction's own walk may hold.
Tree loadTree(const fs::path& disc) {
    Tree tree;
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

// The map's damage, as names in the lists: .layout whose bytes are not the
// recorded ones; .meta.bin missing, cut or overwritten.
void checkMap(const fs::path& disc, const Tree& tree, Verification& result) {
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

// [SECTION] Verification

enum class FileState { Good, Missing, Changed };

// Counts the bytes of each file as done, whatever its outcome, so the bar ends full.
struct Progress {
    std::atomic<double>& out;
    std::uint64_t total = 0;
    std::uint64_t done = 0;
    void add(std::uint64_t bytes) {
        done += bytes;
        if (total > 0) out.store(static_cast<double>(done) / static_cast<double>(total));
    }
};

bool cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

// Read through the tree's own folders only: a link, a name that leaves the
// tree, a FIFO or a device in a file's place is a missing file, never waited on.
FileState checkFile(int disc, const TreeFile& file, unsigned char* chunk, FileHasher& hasher, Progress& progress,
                    const std::atomic<bool>* cancel) {
    TreeProblem why = TreeProblem::none;
    FileDescriptor in(openTreeFile(disc, file.path, why));
    if (!in.valid() || fileKind(in.get()) != FileKind::regular) {
        progress.add(file.size);
        return FileState::Missing;
    }
    if (fileSize(in.get()) != file.size) {
        progress.add(file.size);
        return FileState::Changed;
    }
    hasher.reset();
    std::uint64_t offset = 0;
    while (offset < file.size && !cancelled(cancel)) {
        const size_t length = static_cast<size_t>(std::min<std::uint64_t>(file.size - offset, kChunkSize));
        if (cancelled(cancel) || !readAt(in.get(), chunk, length, offset)) {
            progress.add(file.size - offset);
            return FileState::Changed;
        }
        hasher.update(chunk, length);
        offset += length;
        progress.add(length);
    }
    return hasher.digest() == file.checksum ? FileState::Good : FileState::Changed;
}

// Checks the given files into a fresh result.
Verification checkFiles(const fs::path& disc_dir, const std::vector<const TreeFile*>& files, std::uint64_t counted,
                        unsigned char* chunk, std::atomic<double>& progress_out, const std::atomic<bool>* cancel) {
    Verification result;
    result.ran = true;
    result.files = counted;
    FileDescriptor disc(openTreeFolder(disc_dir));
    if (!disc.valid()) {
        result.error = kNotExtracted;
        return result;
    }
    Progress progress{progress_out};
    for (const TreeFile* file : files) progress.total += file->size;
    FileHasher hasher;
    for (const TreeFile* file : files) {
        if (cancelled(cancel)) {
            result.error = kVerifyCancelled;
            break;
        }
        switch (checkFile(disc.get(), *file, chunk, hasher, progress, cancel)) {
        case FileState::Good: break;
        case FileState::Missing: result.missing.push_back(file->path); break;
        case FileState::Changed: result.changed.push_back(file->path); break;
        }
    }
    if (cancelled(cancel)) result.error = kVerifyCancelled;
    std::sort(result.missing.begin(), result.missing.end());
    std::sort(result.changed.begin(), result.changed.end());
    return result;
}

// [SECTION] Repair

// The player's sentence and, when the system gave one, its reason.
std::string withReason(std::string sentence, int error) {
    return error != 0 ? sentence + ": " + systemReason(error) : sentence;
}

// Why a file cannot be rewritten where .layout puts it, for the player.
std::string unwritable(const std::string& path, TreeProblem why) {
    const std::string start = "N\u00e3o foi poss\u00edvel reparar " + path + ": ";
    switch (why) {
    case TreeProblem::link: return start + "o caminho passa por um link (apague-o e repare de novo)";
    case TreeProblem::bad_name: return start + "o nome sai da pasta do disco";
    case TreeProblem::not_folder: return start + "parte do caminho n\u00e3o \u00e9 uma pasta";
    default: return "N\u00e3o foi poss\u00edvel criar " + path;
    }
}

// Writes the file's bytes from the image into a temporary file beside it and
// renames it over the old one, so a failed repair leaves the old file as it was.
// Every folder on the way is the tree's own: nothing is written through a link.
std::string rewriteFile(DiscReader& image, int disc, const TreeFile& file, unsigned char* chunk, FileHasher& hasher,
                        Progress& progress, const std::atomic<bool>* cancel) {
    std::string leaf;
    TreeProblem why = TreeProblem::none;
    FileDescriptor folder(openTreeParent(disc, file.path, true, leaf, why));
    if (folder.valid()) why = treeEntryKind(folder.get(), leaf);
    if (!folder.valid() || why == TreeProblem::link) {
        progress.add(file.size);
        return unwritable(file.path, why);
    }
    std::string temp;
    FileDescriptor out(createTreeTemporary(folder.get(), leaf + ".reparo-", temp));
    if (!out.valid()) {
        const int reason = lastSystemError();
        progress.add(file.size);
        return withReason("N\u00e3o foi poss\u00edvel criar " + file.path, reason);
    }
    hasher.reset();
    const std::string write_failed = "Falha ao gravar " + file.path;
    std::string error;
    std::uint64_t offset = 0;
    while (offset < file.size && error.empty()) {
        const size_t length = static_cast<size_t>(std::min<std::uint64_t>(file.size - offset, kChunkSize));
        if (cancelled(cancel))
            error = kVerifyCancelled;
        else if (!image.readBytes(file.lba * kSectorSize + offset, chunk, length))
            error = "Falha ao ler " + file.path + ": " + image.error();
        else if (!writeAll(out.get(), chunk, length))
            error = withReason(write_failed, lastSystemError());
        else
            hasher.update(chunk, length);
        offset += length;
        progress.add(length);
    }
    if (offset < file.size) progress.add(file.size - offset);
    if (!out.close() && error.empty()) error = withReason(write_failed, lastSystemError());
    // Bytes that do not match the checksum would only trade one damage for another.
    if (error.empty() && hasher.digest() != file.checksum) error = kOtherImage;
    if (error.empty() && !renameInTree(folder.get(), temp, folder.get(), leaf))
        error = withReason(write_failed, lastSystemError());
    if (!error.empty()) removeInTree(folder.get(), temp);
    return error;
}

bool listed(const std::vector<std::string>& paths, const char* name) {
    return std::find(paths.begin(), paths.end(), name) != paths.end();
}

// Rewrites a damaged .layout or .meta.bin from the image: both are made again
// in a scratch folder inside the tree, as the extraction makes them, and put
// in place only when they are the bytes recorded at extraction. "rewritten"
// when they were, empty when nothing was damaged, else why not.
std::string rewriteMap(const std::string& image, const fs::path& disc, int folder, const Tree& tree,
                       const Verification& found) {
    const bool damaged = listed(found.missing, contract::kMetaFile) || listed(found.changed, contract::kMetaFile) ||
                         listed(found.changed, contract::kLayoutFile);
    if (!damaged || !tree.map_recorded) return {};
    const std::string scratch = createTreeTemporaryFolder(folder, ".mapa-");
    if (scratch.empty()) return "N\u00e3o foi poss\u00edvel criar o mapa do disco";
    const fs::path made = disc / scratch;
    std::string error = writeDiscMap(image, toUtf8(made));
    if (error.empty()) {
        for (const auto& [name, expected] : {std::pair{contract::kLayoutFile, tree.layout_expected},
                                             std::pair{contract::kMetaFile, tree.meta_expected}}) {
            TreeProblem why = TreeProblem::none;
            FileDescriptor fd(openTreeFile(folder, scratch + "/" + name, why));
            const std::optional<std::uint64_t> sum = fd.valid() ? fileChecksum(fd.get()) : std::nullopt;
            if (!sum || *sum != expected) error = kOtherImage;
        }
    }
    {  // closed before the scratch folder goes
        std::string leaf;
        TreeProblem why = TreeProblem::none;
        const FileDescriptor from(openTreeParent(folder, scratch + "/" + contract::kLayoutFile, false, leaf, why));
        for (const char* name : {contract::kMetaFile, contract::kLayoutFile})
            if (error.empty() && !(from.valid() && renameInTree(from.get(), name, folder, name)))
                error = "Falha ao gravar " + std::string(name);
    }
    std::error_code ec;
    fs::remove_all(made, ec);
    return error.empty() ? "rewritten" : error;
}

}  // namespace

Verification verifyDisc(const std::string& disc_dir, std::atomic<double>& progress, const std::atomic<bool>* cancel) {
    const fs::path disc = fromUtf8(disc_dir);
    const Tree tree = loadTree(disc);
    if (!tree.error.empty()) {
        Verification result;
        result.ran = true;
        result.error = tree.error;
        return result;
    }
    std::vector<const TreeFile*> all;
    for (const TreeFile& file : tree.files) all.push_back(&file);
    std::unique_ptr<unsigned char[]> chunk(new unsigned char[kChunkSize]);  // every byte is read into before use
    Verification result = checkFiles(disc, all, all.size(), chunk.get(), progress, cancel);
    if (result.error.empty()) checkMap(disc, tree, result);
    return result;
}

Verification repairDisc(const std::string& image, const std::string& disc_dir, const Verification& found,
                        std::atomic<double>& progress_out, const std::atomic<bool>* cancel) {
    const fs::path disc = fromUtf8(disc_dir);
    Verification result = found;
    const Tree tree = loadTree(disc);
    if (!tree.error.empty()) {
        result.error = tree.error;
        return result;
    }
    std::error_code ec;
    if (image.empty() || !(fs::is_regular_file(image, ec) || fs::is_block_file(image, ec))) {
        result.repair_error = kRepairNeedsImage;
        return result;
    }
    if (isoStamp(image) != treeStamp(disc)) {
        result.repair_error = kOtherImage;
        return result;
    }
    OpenedDisc in = openDisc(image);
    if (!in.reader) {
        result.repair_error = in.error.empty() ? "Falha ao ler a ISO" : in.error;
        return result;
    }

    std::vector<const TreeFile*> damaged;
    for (const TreeFile& file : tree.files)
        if (std::binary_search(found.missing.begin(), found.missing.end(), file.path) ||
            std::binary_search(found.changed.begin(), found.changed.end(), file.path))
            damaged.push_back(&file);

    Progress progress{progress_out};
    for (const TreeFile* file : damaged) progress.total += file->size;
    std::unique_ptr<unsigned char[]> chunk(new unsigned char[kChunkSize]);  // every byte is read into before use
    FileHasher hasher;
    std::string error;
    std::uint64_t rewritten = 0;
    FileDescriptor folder(openTreeFolder(disc));
    for (const TreeFile* file : damaged) {
        if (cancelled(cancel) || !folder.valid()) break;
        std::string failure = rewriteFile(*in.reader, folder.get(), *file, chunk.get(), hasher, progress, cancel);
        if (failure.empty())
            ++rewritten;
        else if (error.empty())
            error = std::move(failure);
    }

    if (!cancelled(cancel) && folder.valid()) {
        std::string failure = rewriteMap(image, disc, folder.get(), tree, found);
        if (failure == "rewritten")
            ++rewritten;
        else if (!failure.empty() && error.empty())
            error = std::move(failure);
    }

    // Checked again from the disk, as a later verification would see them.
    result = checkFiles(disc, damaged, found.files, chunk.get(), progress_out, cancel);
    if (result.error.empty()) checkMap(disc, tree, result);
    result.repaired = rewritten;
    result.rechecked = damaged.size();
    result.repair_error = !error.empty() ? error : result.damaged() ? kStillDamaged : "";
    return result;
}

// [SECTION] Messages

namespace {

std::string counted(size_t count, const char* singular, const char* plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

}  // namespace

std::string verificationSummary(const Verification& result) {
    if (!result.ran) return {};
    if (!result.error.empty()) return result.error;
    std::string text;
    if (result.rechecked > 0) {
        // After a repair only the repaired files were read again: say so, not that the whole tree is good.
        const size_t bad = result.missing.size() + result.changed.size();
        text = bad == 0 ? counted(result.repaired, "arquivo reparado e conferido", "arquivos reparados e conferidos") +
                              "; os outros n\u00e3o foram lidos de novo"
                        : std::to_string(bad) + " dos " + std::to_string(result.rechecked) +
                              (bad == 1 ? " arquivos danificados continua com problema"
                                        : " arquivos danificados continuam com problema");
    } else if (!result.damaged()) {
        text = result.files == 1 ? "o arquivo confere" : "todos os " + std::to_string(result.files) + " arquivos conferem";
    } else {
        const size_t bad = result.missing.size() + result.changed.size();
        text = (bad == 1 ? "problema em 1" : "problemas em " + std::to_string(bad)) + " de " +
               std::to_string(result.files) + " arquivos: ";
        if (!result.missing.empty()) text += std::to_string(result.missing.size()) + " faltando";
        if (!result.missing.empty() && !result.changed.empty()) text += ", ";
        if (!result.changed.empty()) text += counted(result.changed.size(), "alterado", "alterados");
    }
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

std::vector<std::string> firstDamaged(const Verification& result, size_t count) {
    std::vector<std::string> paths = result.missing;
    paths.insert(paths.end(), result.changed.begin(), result.changed.end());
    std::sort(paths.begin(), paths.end());
    if (paths.size() > count) paths.resize(count);
    return paths;
}

}  // namespace launcher
