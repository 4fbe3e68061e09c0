// The model's play flow: a chosen image is saved and extracted, and a launch
// that needs the extraction waits for it.
#include "launcher/app.h"

namespace launcher {

bool App::chooseImage(const std::string& path) {
    if (const char* problem = imagePathProblem(path)) {
        status = problem;
        return false;
    }
    settings.iso = path;
    save();
    return true;
}

bool App::imageAwaitsExtraction() const {
    // Not under a game known to run either: it reads the tree.
    return !extracting && !verifying && pid == 0 && !settings.iso.empty() && settings.iso != auto_extracted_iso_;
}

bool App::extractChosenImage(bool image_valid, bool ready) {
    if (!imageAwaitsExtraction() || ready || !image_valid) return false;
    auto_extracted_iso_ = settings.iso;
    save();
    startExtract();
    return true;
}

bool App::launchWhenReady() {
    // The launch may start an extraction that ends, well or not, before it is
    // looked at: one it started is waited for whether or not it still runs.
    const bool was_ready = discReady();
    const std::uint64_t started = extractions_started;
    if (launch()) return true;
    if (!was_ready && (extracting || discReady() || extractions_started != started)) launch_pending_ = true;
    return false;
}

void App::finishPendingLaunch() {
    if (!launch_pending_ || extracting) return;
    launch_pending_ = false;
    const std::string error = extractError();
    if (error.empty())
        launch();
    else
        status = "A extra\u00e7\u00e3o falhou: " + error;  // the launch's "Extraindo…" is over
}

}  // namespace launcher
