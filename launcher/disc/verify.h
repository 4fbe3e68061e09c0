// The verification and repair of the extracted tree against the checksums
// taken while extracting (launcher/disc/checksums.h). Verification needs only
// the tree; repair reads the damaged files again from the image, at the
// extents .layout names.
#pragma once

#include "launcher/disc/verification.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace launcher {

// Checks every file of .layout in the disc folder: present, of the recorded
// size, with the recorded checksum. Publishes the fraction of bytes checked.
// Stops soon after cancel turns true (the window closed), with an error.
// Every path is walked inside the disc folder without following a link: a
// link, a name that leaves the folder, a FIFO or a device in a file's place
// is a missing file.
Verification verifyDisc(const std::string& disc_dir, std::atomic<double>& progress,
                        const std::atomic<bool>* cancel = nullptr);

// Rewrites the files that found names as missing or changed from the image,
// each replaced whole only once its bytes are in, then checks them again. The
// image must be the one the tree was made from (its stamp).
// Nothing is written through a link or outside the disc folder; such a file
// stays damaged and the repair says why.
Verification repairDisc(const std::string& image, const std::string& disc_dir, const Verification& found,
                        std::atomic<double>& progress, const std::atomic<bool>* cancel = nullptr);

// One line for the player: all good, or how many files are missing or changed.
std::string verificationSummary(const Verification& result);

// The first few damaged paths, for a card that cannot list thousands.
std::vector<std::string> firstDamaged(const Verification& result, size_t count);

}  // namespace launcher
