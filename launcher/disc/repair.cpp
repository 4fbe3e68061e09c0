// Repair of the extracted disc: the damaged files, and a damaged disc map,
// are written again from the image the tree was made from.
#include "launcher/disc/checksums.h"
#include "launcher/disc/disc.h"
#include "launcher/disc/reader.h"
#include "launcher/disc/tree_check.h"
#include "launcher/disc/tree_lists.h"
#include "launcher/disc/verify.h"
#include "launcher/file_io.h"
#include "launcher/platform/platform.h"
#include "launcher/platform/tree_path.h"
#include "launcher/runner_contract.h"
#include "launcher/utf8_path.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace launcher {

namespace {

const char* const kOtherImage = "A ISO escolhida n\u00e3o \u00e9 a da extra\u00e7\u00e3o: use \"Extrair de novo\"";
const char* const kStillDamaged = "A ISO n\u00e3o consertou todos os arquivos: use \"Extrair de novo\"";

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
                        ByteProgress& progress, const std::atomic<bool>* cancel) {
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
std::string rewriteMap(const std::string& image, const fs::path& disc, int folder, const TreeLists& tree,
                       const Verification& found) {
    const bool damaged = listed(found.missing, contract::kMetaFile) || listed(found.changed, contract::kMetaFile) ||
                         listed(found.changed, contract::kLayoutFile);
    if (!damaged || !tree.map_recorded) return {};
    const std::string scratch = createTreeTemporaryFolder(folder, ".mapa-");
    if (scratch.empty()) return "N\u00e3o foi poss\u00edvel criar o mapa do disco";
    const fs::path made = disc / fromUtf8(scratch);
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


// The image a repair reads from: there, the one the tree was made from, and
// readable. On failure the reader is null and error says why.
OpenedDisc openRepairImage(const std::string& image, const fs::path& disc) {
    std::error_code ec;
    if (image.empty() || !(fs::is_regular_file(fromUtf8(image), ec) || fs::is_block_file(fromUtf8(image), ec)))
        return {nullptr, kRepairNeedsImage};
    if (!sameImageStamp(isoStamp(image), treeStamp(disc))) return {nullptr, kOtherImage};
    OpenedDisc in = openDisc(image);
    if (!in.reader && in.error.empty()) in.error = "Falha ao ler a ISO";
    return in;
}

// The files of the lists that the finding names as missing or changed.
std::vector<const TreeFile*> damagedFiles(const TreeLists& tree, const Verification& found) {
    std::vector<const TreeFile*> damaged;
    for (const TreeFile& file : tree.files)
        if (std::binary_search(found.missing.begin(), found.missing.end(), file.path) ||
            std::binary_search(found.changed.begin(), found.changed.end(), file.path))
            damaged.push_back(&file);
    return damaged;
}

// What the repair's writes came to: the files (and map) rewritten, and the first failure.
struct Rewrites {
    std::uint64_t count = 0;
    std::string error;
};

Rewrites rewriteDamaged(DiscReader& reader, const std::string& image, const fs::path& disc, const TreeLists& tree,
                        const Verification& found, const std::vector<const TreeFile*>& damaged, unsigned char* chunk,
                        std::atomic<double>& progress_out, const std::atomic<bool>* cancel) {
    ByteProgress progress{progress_out};
    for (const TreeFile* file : damaged) progress.total += file->size;
    FileHasher hasher;
    Rewrites done;
    FileDescriptor folder(openTreeFolder(disc));
    for (const TreeFile* file : damaged) {
        if (cancelled(cancel) || !folder.valid()) break;
        std::string failure = rewriteFile(reader, folder.get(), *file, chunk, hasher, progress, cancel);
        if (failure.empty())
            ++done.count;
        else if (done.error.empty())
            done.error = std::move(failure);
    }

    if (!cancelled(cancel) && folder.valid()) {
        std::string failure = rewriteMap(image, disc, folder.get(), tree, found);
        if (failure == "rewritten")
            ++done.count;
        else if (!failure.empty() && done.error.empty())
            done.error = std::move(failure);
    }
    return done;
}

}  // namespace

Verification repairDisc(const std::string& image, const std::string& disc_dir, const Verification& found,
                        std::atomic<double>& progress_out, const std::atomic<bool>* cancel) {
    const fs::path disc = fromUtf8(disc_dir);
    Verification result = found;
    const TreeLists tree = readTreeLists(disc);
    if (!tree.error.empty()) {
        result.error = tree.error;
        return result;
    }
    const OpenedDisc in = openRepairImage(image, disc);
    if (!in.reader) {
        result.repair_error = in.error;
        return result;
    }
    const std::vector<const TreeFile*> damaged = damagedFiles(tree, found);
    std::unique_ptr<unsigned char[]> chunk(new unsigned char[kChunkSize]);  // every byte is read into before use
    const Rewrites rewrites =
        rewriteDamaged(*in.reader, image, disc, tree, found, damaged, chunk.get(), progress_out, cancel);

    // Checked again from the disk, as a later verification would see them.
    result = checkFiles(disc, damaged, found.files, chunk.get(), progress_out, cancel);
    if (result.error.empty()) checkMap(disc, tree, result);
    result.repaired = rewrites.count;
    result.rechecked = damaged.size();
    result.repair_error = !rewrites.error.empty() ? rewrites.error : result.damaged() ? kStillDamaged : "";
    return result;
}

}  // namespace launcher
