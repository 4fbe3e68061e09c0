#include "launcher/disc/staging.h"

#include "launcher/disc/disc.h"
#include "launcher/platform/platform.h"
#include "launcher/runner_contract.h"
#include "launcher/utf8_path.h"

#include <cerrno>
#include <cstdio>
#include <vector>

namespace fs = std::filesystem;

namespace launcher {

namespace {

// The new tree's name beside the disc folder; after the swap it briefly holds the old tree.
const char* const kStagingSuffix = ".partial";
// Where the old tree waits, on filesystems without the exchange, until the new one is in place.
const char* const kAsideSuffix = ".old";

fs::path besideDisc(const fs::path& disc, const char* suffix) {
    fs::path path = disc;
    path += suffix;
    return path;
}

bool present(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Whether a folder holds nothing, or a tree the launcher made (whole or not).
bool launcherTreeOrEmpty(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(fs::status(folder, ec))) return !present(folder);
    if (present(folder / contract::kLayoutFile) || present(folder / contract::kStampFile)) return true;
    return fs::directory_iterator(folder, ec) == fs::directory_iterator();
}

fs::path namedDisc(const fs::path& disc) {
    fs::path named = disc.lexically_normal();
    return named.has_filename() ? named : named.parent_path();  // "disc/" names disc, not a child of it
}

// The disc folder as the extraction works on it: a link (to a bigger drive, say) is the player's choice, followed.
fs::path workingDisc(const fs::path& disc) {
    std::error_code ec;
    const fs::path named = namedDisc(disc);
    fs::path resolved = fs::is_symlink(named, ec) ? fs::canonical(named, ec) : named;
    return ec ? named : resolved;
}

void swapStep(int step) {
    if (swap_test_hooks.after_step != nullptr) swap_test_hooks.after_step(step);
}

std::string cannotCreate(const fs::path& folder, int error) {
    return "N\u00e3o foi poss\u00edvel criar a pasta " + toUtf8(folder) + ": " + systemReason(error);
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

// Whether a folder beside the disc folder is provably ours to delete: a
// folder (not a link) holding a tree of ours, our staging marker, or nothing.
bool ownTree(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) return false;
    return present(folder / contract::kStagingMarker) || launcherTreeOrEmpty(folder);
}

// Removes a tree, its stamp first, so that a tree removed halfway never
// counts as ready; its map and marker last, so that what a kill leaves is
// still known to be ours.
std::error_code removeTree(const fs::path& tree) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(tree, ec))) {
        ec.clear();
        fs::remove_all(tree, ec);
        return ec;
    }
    fs::remove(tree / contract::kStampFile, ec);
    swapStep(3);
    ec.clear();
    std::vector<fs::path> entries;
    for (auto it = fs::directory_iterator(tree, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path name = it->path().filename();
        if (name != contract::kLayoutFile && name != contract::kStagingMarker) entries.push_back(it->path());
    }
    for (const fs::path& entry : entries)
        if (fs::remove_all(entry, ec); ec) return ec;
    ec.clear();
    fs::remove_all(tree, ec);
    return ec;
}

// The message for a folder beside the disc folder that the launcher did not make.
std::string notOurs(const fs::path& folder) {
    return toUtf8(folder) + " n\u00e3o foi criada pelo launcher (n\u00e3o tem .layout, .extracted nem " +
           contract::kStagingMarker + "): nada foi apagado nela";
}

// Removes a leftover tree when it is ours; otherwise leaves it and says so.
std::string removeOwnTree(const fs::path& tree) {
    if (!present(tree)) return {};
    if (!ownTree(tree)) return notOurs(tree);
    if (std::error_code removed = removeTree(tree); removed)
        return "N\u00e3o foi poss\u00edvel remover " + toUtf8(tree) + ": " + systemReason(removed.value());
    return {};
}

std::string megabytes(std::uint64_t bytes) { return std::to_string((bytes + 999999) / 1000000) + " MB"; }

}  // namespace

SwapTestHooks swap_test_hooks;

std::string recoverDiscSwap(const fs::path& disc) {
    const fs::path working = workingDisc(disc);
    const fs::path staging = besideDisc(working, kStagingSuffix);
    const fs::path aside = besideDisc(working, kAsideSuffix);
    if (!present(staging) && !present(aside)) return {};
    // Another launcher in the middle of its own run or swap: its folders are its own.
    FileDescriptor busy(openFolderLock(staging));
    if (busy.valid() && !tryLock(busy.get(), true)) return {};
    // A whole new tree that never reached its place goes there now.
    if (!stamped(working) && stamped(staging)) {
        if (!present(working) || (!present(aside) && replaceFile(working, aside)))
            replaceFile(staging, working);
    }
    // No tree in place: the old one comes back.
    if (!present(working) && present(aside)) replaceFile(aside, working);
    if (stamped(working) && present(aside)) return removeOwnTree(aside);
    return {};
}

bool extractionInProgress(const fs::path& disc) {
    FileDescriptor folder(openFolderLock(besideDisc(workingDisc(disc), kStagingSuffix)));
    // A shared probe: the writer holds the folder's lock exclusively.
    return folder.valid() && !tryLock(folder.get(), false);
}

StagedDisc::~StagedDisc() {
    if (!committed_) discard();
}

std::string StagedDisc::begin(const fs::path& disc, const std::string& image) {
    std::error_code ec;
    disc_ = workingDisc(disc);
    // A link is the player's choice, but only to an empty folder or to a tree
    // of ours: anything else was not made to be emptied.
    if (fs::is_symlink(namedDisc(disc), ec) && !launcherTreeOrEmpty(disc_))
        return "recomp/disc aponta para " + toUtf8(disc_) +
               ", que n\u00e3o \u00e9 uma extra\u00e7\u00e3o do launcher (n\u00e3o tem .layout nem .extracted e n\u00e3o est\u00e1 vazia): "
               "nada foi alterado nela. Aponte o link para uma pasta vazia e extraia de novo";
    recoverDiscSwap(disc_);  // what it cannot remove is named at the launcher's start
    staging_ = disc_;
    staging_ += kStagingSuffix;
    if (inside(fromUtf8(image), disc_) || inside(fromUtf8(image), staging_))
        return "A ISO est\u00e1 dentro de " + toUtf8(disc_) +
               ", que a extra\u00e7\u00e3o substitui: mova-a para outra pasta e escolha-a de novo";

    fs::create_directories(disc_.parent_path(), ec);
    if (ec) return cannotCreate(disc_.parent_path(), ec.value());

    // What a killed run left: removed when it is ours and no other launcher is still writing it.
    if (present(staging_)) {
        FileDescriptor old(openFolderLock(staging_));
        if (old.valid() && !tryLock(old.get(), true))
            return "Outra extra\u00e7\u00e3o est\u00e1 gravando em " + toUtf8(staging_);
        if (!ownTree(staging_)) return notOurs(staging_) + "; mova-a ou apague-a e extraia de novo";
        std::error_code removed = removeTree(staging_);
        old.close();
        if (removed)
            return "N\u00e3o foi poss\u00edvel remover " + toUtf8(staging_) +
                   ", sobra de uma extra\u00e7\u00e3o interrompida: " + systemReason(removed.value());
    }
    if (!makeFolder(staging_)) return cannotCreate(staging_, lastSystemError());
    {
        FileDescriptor marker(createFile(staging_ / contract::kStagingMarker));
        if (!marker.valid() || !marker.close()) {
            const int error = lastSystemError();
            std::error_code ignored;
            fs::remove(staging_, ignored);
            return cannotCreate(staging_ / contract::kStagingMarker, error);
        }
    }
    owned_ = true;
    lock_ = FileDescriptor(openFolderLock(staging_));
    if (lock_.valid()) tryLock(lock_.get(), true);
    return {};
}

std::string StagedDisc::ensureSpace(std::uint64_t bytes) {
    std::uint64_t available = freeBytes(staging_);
    std::error_code ec;
    if (available < bytes && fs::exists(fs::symlink_status(disc_, ec)) && !stamped(disc_) && ownTree(disc_)) {
        std::error_code removed = removeTree(disc_);
        if (removed)
            return "N\u00e3o foi poss\u00edvel remover " + toUtf8(disc_) + ": " + systemReason(removed.value());
        available = freeBytes(staging_);
    }
    if (available >= bytes) return {};
    std::string message = "Espa\u00e7o insuficiente: a extra\u00e7\u00e3o precisa de " + megabytes(bytes) +
                          " livres em " + toUtf8(disc_.parent_path()) + " e h\u00e1 " + megabytes(available);
    if (fs::exists(fs::symlink_status(disc_, ec)))
        message += "; o disco extra\u00eddo antes foi mantido (apague " + toUtf8(disc_) +
                   " para liberar espa\u00e7o e extraia de novo)";
    return message;
}

std::string StagedDisc::commit() {
    std::error_code ec;
    const bool old_tree = fs::exists(fs::symlink_status(disc_, ec));
    // The tree is stamped now, ours by its own files: the marker has no place in it.
    fs::remove(staging_ / contract::kStagingMarker, ec);
    // One atomic exchange: at every instant the disc folder holds a whole tree, old or new.
    swapStep(0);
    int error = 0;
    if (old_tree && !swap_test_hooks.without_exchange && exchangeFolders(staging_, disc_, error)) {
        committed_ = true;
        discard();  // the old tree, now under the staging name
        return {};
    }
    if (old_tree && !swap_test_hooks.without_exchange && !unsupported(error))
        return "N\u00e3o foi poss\u00edvel substituir " + toUtf8(disc_) + ": " + systemReason(error);
    // Filesystems without the exchange (exFAT): the old tree is renamed aside,
    // never deleted until the new one is in place; a run killed in between is
    // finished or undone by recoverDiscSwap at the next start.
    const fs::path aside = besideDisc(disc_, kAsideSuffix);
    if (old_tree) {
        if (std::string error = removeOwnTree(aside); !error.empty()) return error;
        if (!replaceFile(disc_, aside))
            return "N\u00e3o foi poss\u00edvel substituir " + toUtf8(disc_) + ": " + systemReason(lastSystemError());
        swapStep(1);
    }
    if (!replaceFile(staging_, disc_)) {
        const int failure = lastSystemError();
        if (old_tree) replaceFile(aside, disc_);
        return "N\u00e3o foi poss\u00edvel substituir " + toUtf8(disc_) + ": " + systemReason(failure);
    }
    swapStep(2);
    committed_ = true;
    if (old_tree) removeTree(aside);
    discard();
    return {};
}

void StagedDisc::discard() {
    if (owned_) removeTree(staging_);
    lock_.close();
}

}  // namespace launcher
