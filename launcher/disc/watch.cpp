#include "launcher/disc/disc.h"
#include "launcher/runner_contract.h"
#include "launcher/utf8_path.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace launcher {

void refreshDiscWatch(DiscWatch& watch, const std::string& image, const fs::path& disc_dir, double now) {
    // Stamps first: a file that changes while it is being read shows up next time.
    const std::array<FileStamp, 3> stamps = {
        image.empty() ? FileStamp{} : fileStamp(fromUtf8(image)),
        fileStamp(disc_dir / contract::kStampFile),
        fileStamp(disc_dir / contract::kLayoutFile, false),
    };
    const double age = now - watch.checked_at;  // negative only for a clock that was restarted
    if (watch.checked && watch.path == image && watch.stamps == stamps && age >= 0 && age < kDiscRecheckSeconds) return;
    watch.image = inspectImage(image);
    watch.ready = treeReady(disc_dir, image);
    watch.checked = true;
    watch.path = image;
    watch.stamps = stamps;
    watch.checked_at = now;
}

}  // namespace launcher
