// What a verification or a repair of the extracted disc found, as the
// model keeps it and the interface shows it.
#pragma once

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

}  // namespace launcher
