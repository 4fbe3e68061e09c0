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
#include "launcher/runner_contract.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>

#include <xxhash.h>

namespace fs = std::filesystem;

namespace launcher {

namespace {

constexpr std::string_view kChecksumHeader = "XXH3 1";
// .layout and .checksums hold a line per file; the extraction's own bounds keep them far below this.
constexpr size_t kListFileLimit = size_t(256) << 20;

const char* const kNotExtracted =
    "Nenhuma extra\u00e7\u00e3o completa em recomp/disc: extraia a ISO primeiro";
const char* const kNoChecksums =
    "Esta extra\u00e7\u00e3o n\u00e3o tem somas de verifica\u00e7\u00e3o v\u00e1lidas: use \"Extrair de novo\"";
const char* const kOtherImage = "A ISO escolhida n\u00e3o \u00e9 a da extra\u00e7\u00e3o: use \"Extrair de novo\"";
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

std::string writeChecksums(const std::string& disc_dir, const std::vector<std::string>& paths,
                           const std::vector<std::uint64_t>& checksums) {
    const std::string name = contract::kChecksumFile;
    if (!writeFileAtomically(fs::path(disc_dir) / name, checksumText(paths, checksums)))
        return "Falha ao gravar " + name;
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
// one was written over the earlier and is the one to check.
struct Tree {
    std::vector<TreeFile> files;
    std::string error;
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

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        out.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

// Our own control files sit beside the image's files; an image file of the
// same name at the top can never be checked or rewritten there.
bool isControlFile(std::string_view path) {
    for (const char* name : {contract::kLayoutFile, contract::kMetaFile, contract::kStampFile, contract::kChecksumFile})
        if (path == name) return true;
    return false;
}

// Paths come from a file on disk: only plain components below the disc folder.
bool safeRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    while (true) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos) return false;
        if (slash == std::string_view::npos) return true;
        path.remove_prefix(slash + 1);
    }
}

Tree loadTree(const fs::path& disc) {
    Tree tree;
    const std::optional<std::string> layout = readFileBytes(disc / contract::kLayoutFile, kListFileLimit);
    if (treeStamp(disc).empty() || !layout) {
        tree.error = kNotExtracted;
        return tree;
    }
    const std::optional<std::string> sums = readFileBytes(disc / contract::kChecksumFile, kListFileLimit);
    const std::vector<std::string_view> sum_lines = sums ? lines(*sums) : std::vector<std::string_view>{};
    if (sum_lines.empty() || sum_lines.front() != kChecksumHeader) {
        tree.error = kNoChecksums;
        return tree;
    }

    std::vector<TreeFile> all;
    const std::vector<std::string_view> layout_lines = lines(*layout);
    for (size_t i = 1; i < layout_lines.size(); ++i) {
        std::string_view line = layout_lines[i];
        if (line.substr(0, 2) != "F ") continue;
        line.remove_prefix(2);
        TreeFile file;
        if (!parseNumber(line, file.lba) || !parseNumber(line, file.size)) {
            tree.error = kNotExtracted;
            return tree;
        }
        file.path = line;
        all.push_back(std::move(file));
    }
    // One checksum line per "F" line, same order, same path: anything else is not ours.
    if (sum_lines.size() - 1 != all.size()) {
        tree.error = kNoChecksums;
        return tree;
    }
    for (size_t i = 0; i < all.size(); ++i) {
        std::string_view line = sum_lines[i + 1];
        if (line.size() < 18 || !parseNumber(line, all[i].checksum, 16) || line != all[i].path) {
            tree.error = kNoChecksums;
            return tree;
        }
    }

    std::unordered_map<std::string, size_t> last;
    for (size_t i = 0; i < all.size(); ++i) last[all[i].path] = i;
    for (size_t i = 0; i < all.size(); ++i)
        if (last[all[i].path] == i && !isControlFile(all[i].path) && safeRelativePath(all[i].path))
            tree.files.push_back(std::move(all[i]));
    return tree;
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

FileState checkFile(const fs::path& disc, const TreeFile& file, unsigned char* chunk, FileHasher& hasher,
                    Progress& progress) {
    FileDescriptor in(openForReading(disc / file.path));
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
    while (offset < file.size) {
        const size_t length = static_cast<size_t>(std::min<std::uint64_t>(file.size - offset, kChunkSize));
        if (!readAt(in.get(), chunk, length, offset)) {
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
Verification checkFiles(const fs::path& disc, const std::vector<const TreeFile*>& files, std::uint64_t counted,
                        unsigned char* chunk, std::atomic<double>& progress_out) {
    Verification result;
    result.ran = true;
    result.files = counted;
    Progress progress{progress_out};
    for (const TreeFile* file : files) progress.total += file->size;
    FileHasher hasher;
    for (const TreeFile* file : files) {
        switch (checkFile(disc, *file, chunk, hasher, progress)) {
        case FileState::Good: break;
        case FileState::Missing: result.missing.push_back(file->path); break;
        case FileState::Changed: result.changed.push_back(file->path); break;
        }
    }
    std::sort(result.missing.begin(), result.missing.end());
    std::sort(result.changed.begin(), result.changed.end());
    return result;
}

// [SECTION] Repair

// Writes the file's bytes from the image into a temporary file beside it and
// renames it over the old one, so a failed repair leaves the old file as it was.
std::string rewriteFile(DiscReader& image, const fs::path& disc, const TreeFile& file, unsigned char* chunk,
                        FileHasher& hasher, Progress& progress) {
    const fs::path target = disc / file.path;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    std::string temp = target.string() + ".reparo-XXXXXX";
    FileDescriptor out(::mkstemp(temp.data()));
    if (!out.valid()) {
        progress.add(file.size);
        return "N\u00e3o foi poss\u00edvel criar " + file.path;
    }
    ::fchmod(out.get(), 0644);
    hasher.reset();
    std::string error;
    std::uint64_t offset = 0;
    while (offset < file.size && error.empty()) {
        const size_t length = static_cast<size_t>(std::min<std::uint64_t>(file.size - offset, kChunkSize));
        if (!image.readBytes(file.lba * kSectorSize + offset, chunk, length))
            error = "Falha ao ler " + file.path;
        else if (!writeAll(out.get(), chunk, length))
            error = "Falha ao gravar " + file.path;
        else
            hasher.update(chunk, length);
        offset += length;
        progress.add(length);
    }
    if (offset < file.size) progress.add(file.size - offset);
    if (!out.close() && error.empty()) error = "Falha ao gravar " + file.path;
    // Bytes that do not match the checksum would only trade one damage for another.
    if (error.empty() && hasher.digest() != file.checksum) error = kOtherImage;
    if (error.empty() && std::rename(temp.c_str(), target.c_str()) != 0) error = "Falha ao gravar " + file.path;
    if (!error.empty()) ::unlink(temp.c_str());
    return error;
}

}  // namespace

Verification verifyDisc(const std::string& disc_dir, std::atomic<double>& progress) {
    const fs::path disc(disc_dir);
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
    return checkFiles(disc, all, all.size(), chunk.get(), progress);
}

Verification repairDisc(const std::string& image, const std::string& disc_dir, const Verification& found,
                        std::atomic<double>& progress_out) {
    const fs::path disc(disc_dir);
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
    for (const TreeFile* file : damaged) {
        std::string failure = rewriteFile(*in.reader, disc, *file, chunk.get(), hasher, progress);
        if (failure.empty())
            ++rewritten;
        else if (error.empty())
            error = std::move(failure);
    }

    // Checked again from the disk, as a later verification would see them.
    result = checkFiles(disc, damaged, found.files, chunk.get(), progress_out);
    result.repaired = rewritten;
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
    if (!result.damaged()) {
        text = result.files == 1 ? "o arquivo confere" : "todos os " + std::to_string(result.files) + " arquivos conferem";
    } else {
        const size_t bad = result.missing.size() + result.changed.size();
        text = (bad == 1 ? "problema em 1" : "problemas em " + std::to_string(bad)) + " de " +
               std::to_string(result.files) + " arquivos: ";
        if (!result.missing.empty()) text += std::to_string(result.missing.size()) + " faltando";
        if (!result.missing.empty() && !result.changed.empty()) text += ", ";
        if (!result.changed.empty()) text += counted(result.changed.size(), "alterado", "alterados");
    }
    if (result.repaired > 0) text = counted(result.repaired, "arquivo reparado", "arquivos reparados") + "; " + text;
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
