#include "launcher/app.h"
#include "launcher/runner_contract.h"
#include "launcher/utf8_path.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace launcher {

void refreshDiscWatch(DiscWatch& watch, const App& app, double now) {
    const std::string& path = app.settings.iso;
    const fs::path disc = fromUtf8(app.discDir());
    // Stamps first: a file that changes while it is being read shows up next time.
    const std::array<FileStamp, 3> stamps = {
        path.empty() ? FileStamp{} : fileStamp(fromUtf8(path)),
        fileStamp(disc / contract::kStampFile),
        fileStamp(disc / contract::kLayoutFile, false),
    };
    const double age = now - watch.checked_at;  // negative only for a clock that was restarted
    if (watch.checked && watch.path == path && watch.stamps == stamps && age >= 0 && age < kDiscRecheckSeconds) return;
    watch.image = app.inspectIso(path);
    watch.ready = app.discReady();
    watch.checked = true;
    watch.path = path;
    watch.stamps = stamps;
    watch.checked_at = now;
}

}  // namespace launcher
