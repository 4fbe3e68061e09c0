// The verification and repair of the extracted tree against the checksums
// taken while extracting (launcher/disc/checksums.h). Verification needs only
// the tree; repair reads the damaged files again from the image, at the
// extents .layout names.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace launcher {

// Why a repair cannot run: the image the files come from has gone.
inline constexpr const char* kRepairNeedsImage = "Para reparar, a ISO \u00e9 necess\u00e1ria: escolha-a de novo";
// The launcher closed during the run; what was checked is not a result.
inline constexpr const char* kVerifyCancelled = "Verifica\u00e7\u00e3o interrompida";

// Outcome of a verification or of a repair (which ends with one).
struct Verification {
    bool ran = false;              // a verification has run since the last extraction
    std::string error;             // the tree could not be verified at all (nothing extracted, no checksums)
    std::uint64_t files = 0;       // files checked
    std::vector<std::string> missing;  // absent or not a readable file, sorted by path
    std::vector<std::string> changed;  // wrong size or wrong checksum, sorted by path
    std::uint64_t repaired = 0;        // files rewritten from the image by the repair this result ends
    std::uint64_t rechecked = 0;       // after a repair: the files read again (the damaged ones, not the tree)
    std::string repair_error;          // why the repair could not run or finish
    std::int64_t taken_at = 0;         // seconds since 1970 when the run ended

    bool good() const { return ran && error.empty() && missing.empty() && changed.empty() && repair_error.empty(); }
    bool damaged() const { return !missing.empty() || !changed.empty(); }
};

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
