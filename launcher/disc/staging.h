// The folder a new disc tree is written into, beside the disc folder and on
// the same filesystem, swapped in whole only when the extraction succeeded.
// A good tree is never emptied for an image that has not yet proved itself.
#pragma once

#include "launcher/platform/platform.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace launcher {

class StagedDisc {
public:
    StagedDisc() = default;
    ~StagedDisc();  // removes the new tree unless it was committed
    StagedDisc(const StagedDisc&) = delete;
    StagedDisc& operator=(const StagedDisc&) = delete;

    // Removes what a killed run left, refuses an image kept inside the disc
    // folder (the swap would delete it) and creates the empty new folder.
    // Returns the error message, empty on success.
    std::string begin(const std::filesystem::path& disc, const std::string& image);
    const std::filesystem::path& path() const { return staging_; }

    // Makes sure bytes fit beside the old tree. An old tree without a stamp is
    // worth nothing and is removed to make room; a stamped one is kept and the
    // run fails, so the player keeps a playable disc.
    std::string ensureSpace(std::uint64_t bytes);

    // Puts the new tree in the disc folder's place and removes the old one.
    std::string commit();

private:
    void discard();

    std::filesystem::path disc_;
    std::filesystem::path staging_;
    FileDescriptor lock_;  // held while writing, so a second launcher leaves the folder alone
    bool owned_ = false;  // the staging folder is ours to remove
    bool committed_ = false;
};

// Finishes or undoes a swap that a killed run left halfway (on filesystems
// without the exchange): a whole, stamped new tree goes into the place of an
// incomplete or missing one; with no tree in place the old one comes back;
// an old tree set aside goes once a whole tree is in place. Folders another
// launcher is writing are left alone. Called at each start and before a run.
// An old tree is removed only when it is ours; one that is not stays where it
// is, and the message returned names it (empty when there is nothing to say).
std::string recoverDiscSwap(const std::filesystem::path& disc);

// Tests reach the swap's fallback and kill a run between its steps: the
// exchange is skipped as on a filesystem without it, and after_step is called
// after each step (0 before the swap, 1 old tree set aside, 2 new tree in
// place, 3 a tree's stamp removed before the rest of it).
struct SwapTestHooks {
    bool without_exchange = false;
    void (*after_step)(int step) = nullptr;
};
extern SwapTestHooks swap_test_hooks;

// Whether another extraction is writing the new tree of this disc folder now.
bool extractionInProgress(const std::filesystem::path& disc);

}  // namespace launcher
