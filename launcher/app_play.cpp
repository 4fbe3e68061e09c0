// The model's play flow: a chosen image is saved and extracted, and a launch
// that needs the extraction waits for it.
#include "launcher/app.h"
#include "launcher/file_io.h"
#include "launcher/launcher_log.h"
#include "launcher/utf8_path.h"

namespace launcher {

bool App::chooseImage(const std::string& path) {
    if (const char* problem = imagePathProblem(path)) {
        say(Subject::image, problem);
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
    if (extractError().empty()) launch();  // a failure is said by updateStatus
}

void App::say(Subject subject, std::string message) {
    if (message.empty()) return clearStatus(subject);
    appendLauncherLog(root, "estado: " + message);
    status.set(subject, std::move(message));
}

void App::clearStatus(Subject subject) { status.clear(subject); }

void App::updateStatus() {
    if (extraction_unnoted_ && !extracting) {
        extraction_unnoted_ = false;
        const std::string error = extractError();
        if (!error.empty()) {
            say(Subject::extraction, "A extra\u00e7\u00e3o falhou: " + error);
        } else {
            clearStatus(Subject::extraction);
            if (extract_image == settings.iso) clearStatus(Subject::image);  // it is extracted: no longer needed
        }
    }
    if (settings.iso != status_image_) {
        // Only a file counts: a path being typed names none until it is whole.
        if (!status_image_.empty() && pathExists(fromUtf8(status_image_)) && treeReady(fromUtf8(discDir()), status_image_))
            earlier_image_ = status_image_;
        status_image_ = settings.iso;
        clearStatus(Subject::image);
        // What an extraction said is about its own image.
        if (!extracting && extract_image != settings.iso) clearStatus(Subject::extraction);
    }
    if (!status.about(Subject::engine).empty() && runnerExists()) clearStatus(Subject::engine);
}

std::string App::earlierReadyImage() const {
    if (earlier_image_.empty() || earlier_image_ == settings.iso) return {};
    return treeReady(fromUtf8(discDir()), earlier_image_) ? earlier_image_ : std::string();
}

}  // namespace launcher
