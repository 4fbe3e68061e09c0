#include "launcher/disc/staging.h"

#include "launcher/disc/disc.h"
#include "launcher/platform/platform.h"
#include "launcher/runner_contract.h"

#include <cerrno>
#include <cstdio>

namespace fs = std::filesystem;

namespace launcher {

namespace {

// The new tree's name beside the disc folder; after the swap it briefly holds the old tree.
const char* const kStagingSuffix = ".partial";

std::string cannotCreate(const fs::path& folder, int error) {
    return "N\u00e3o foi poss\u00edvel criar a pasta " + folder.string() + ": " + systemReason(error);
}

// Whether path lies somewhere inside folder, links resolved.
bool inside(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(path, ec);
    if (ec) return false;
    for (fs::path p = resolved.parent_path(); !p.empty(); p = p.parent_path()) {
        if (fs::equivalent(p, folder, ec)) return true;
        if (p == p.root_path()) break;
    }
    return false;
}

bool stamped(const fs::path& disc) { return !treeStamp(disc).empty(); }

// Removes a tree, its stamp first, so that a tree removed halfway never counts as ready.
std::error_code removeTree(const fs::path& tree) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(tree, ec))) fs::remove(tree / contract::kStampFile, ec);
    ec.clear();
    fs::remove_all(tree, ec);
    return ec;
}

std::string megabytes(std::uint64_t bytes) { return std::to_string((bytes + 999999) / 1000000) + " MB"; }

}  // namespace

StagedDisc::~StagedDisc() {
    if (!committed_) discard();
}

std::string StagedDisc::begin(const fs::path& disc, const std::string& image) {
    // A disc folder that is a link (to a bigger drive, say) is the player's choice: work where it points.
    std::error_code ec;
    fs::path named = disc.lexically_normal();
    if (!named.has_filename()) named = named.parent_path();  // "disc/" names disc, not a child of it
    disc_ = fs::is_symlink(named, ec) ? fs::canonical(named, ec) : named;
    if (ec) disc_ = named;
    staging_ = disc_;
    staging_ += kStagingSuffix;
    if (inside(image, disc_) || inside(image, staging_))
        return "A ISO est\u00e1 dentro de " + disc_.string() +
               ", que a extra\u00e7\u00e3o substitui: mova-a para outra pasta e escolha-a de novo";

    fs::create_directories(disc_.parent_path(), ec);
    if (ec) return cannotCreate(disc_.parent_path(), ec.value());

    // What a killed run left: removed unless another launcher is still writing it.
    if (fs::exists(fs::symlink_status(staging_, ec))) {
        FileDescriptor old(openFolderLock(staging_));
        if (old.valid() && !tryLock(old.get(), true))
            return "Outra extra\u00e7\u00e3o est\u00e1 gravando em " + staging_.string();
        std::error_code removed = removeTree(staging_);
        old.close();
        if (removed)
            return "N\u00e3o foi poss\u00edvel remover " + staging_.string() +
                   ", sobra de uma extra\u00e7\u00e3o interrompida: " + systemReason(removed.value());
    }
    if (!makeFolder(staging_)) return cannotCreate(staging_, lastSystemError());
    owned_ = true;
    lock_ = FileDescriptor(openFolderLock(staging_));
    if (lock_.valid()) tryLock(lock_.get(), true);
    return {};
}

std::string StagedDisc::ensureSpace(std::uint64_t bytes) {
    std::uint64_t available = freeBytes(staging_);
    std::error_code ec;
    if (available < bytes && fs::exists(fs::symlink_status(disc_, ec)) && !stamped(disc_)) {
        std::error_code removed = removeTree(disc_);
        if (removed)
            return "N\u00e3o foi poss\u00edvel remover " + disc_.string() + ": " + systemReason(removed.value());
        available = freeBytes(staging_);
    }
    if (available >= bytes) return {};
    std::string message = "Espa\u00e7o insuficiente: a extra\u00e7\u00e3o precisa de " + megabytes(bytes) +
                          " livres em " + disc_.parent_path().string() + " e h\u00e1 " + megabytes(available);
    if (fs::exists(fs::symlink_status(disc_, ec)))
        message += "; o disco extra\u00eddo antes foi mantido (apague " + disc_.string() +
                   " para liberar espa\u00e7o e extraia de novo)";
    return message;
}

std::string StagedDisc::commit() {
    std::error_code ec;
    const bool old_tree = fs::exists(fs::symlink_status(disc_, ec));
    // One atomic exchange: at every instant the disc folder holds a whole tree, old or new.
    int error = 0;
    if (old_tree && exchangeFolders(staging_, disc_, error)) {
        committed_ = true;
        discard();  // the old tree, now under the staging name
        return {};
    }
    if (old_tree && !unsupported(error))
        return "N\u00e3o foi poss\u00edvel substituir " + disc_.string() + ": " + systemReason(error);
    // Filesystems without the exchange: the new tree is complete, so the old one may go first.
    if (old_tree) {
        std::error_code removed = removeTree(disc_);
        if (removed)
            return "N\u00e3o foi poss\u00edvel remover " + disc_.string() + ": " + systemReason(removed.value());
    }
    if (std::rename(staging_.c_str(), disc_.c_str()) != 0)
        return "N\u00e3o foi poss\u00edvel substituir " + disc_.string() + ": " + systemReason(errno);
    committed_ = true;
    discard();
    return {};
}

void StagedDisc::discard() {
    if (owned_) removeTree(staging_);
    lock_.close();
}

}  // namespace launcher
