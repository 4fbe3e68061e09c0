// The model's disc: the chosen image, the extracted tree, and the workers
// that extract, verify and repair it.
#include "launcher/app.h"
#include "launcher/disc/watch.h"
#include "launcher/file_io.h"
#include "launcher/runner_contract.h"
#include "launcher/utf8_path.h"

#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace launcher {

IsoInfo App::inspectIso(const std::string& path) const { return inspectImage(path); }

std::string App::discDir() const { return toUtf8(fromUtf8(root) / contract::kDiscDir); }

bool App::discReady() const { return treeReady(fromUtf8(discDir()), settings.iso); }

void App::refreshDiscWatch(DiscWatch& watch, double now) const {
    watch.refresh(settings.iso, fromUtf8(discDir()), now);
}

bool App::startExtract() {
    // A running game reads the tree: it is never rewritten under it.
    if (extracting || verifying || pid != 0) return false;
    if (worker.joinable()) worker.join();
    extracting = true;
    progress = 0.0;
    cancel_extract = false;
    extract_image = settings.iso;
    {
        std::lock_guard lock(extract_mutex);
        extract_error.clear();
    }
    auto run = [this](std::string image, std::string disc) {
        std::string error = extractDisc(image, disc, progress, &cancel_extract);
        publishExtractResult(std::move(error));
    };
    // Said before the worker starts: a bad image can end it within moments.
    // A new tree is on its way: how the game last ended is no longer the news.
    clearStatus(Subject::game);
    say(Subject::extraction, "Extraindo " + toUtf8(fromUtf8(settings.iso).filename()) + "\u2026");
    try {
        worker = std::thread(run, settings.iso, discDir());
    } catch (const std::system_error&) {
        publishExtractResult("N\u00e3o foi poss\u00edvel iniciar a extra\u00e7\u00e3o");
        say(Subject::extraction, "A extra\u00e7\u00e3o falhou: " + extractError());
        return false;
    }
    ++extractions_started;
    extraction_unnoted_ = true;
    return true;
}

// The order matters: whoever sees extracting false finds the final message in place.
void App::publishExtractResult(std::string error) {
    {
        std::lock_guard lock(extract_mutex);
        extract_error = std::move(error);
    }
    progress = 1.0;
    extracting = false;
}

std::string App::extractError() const {
    std::lock_guard lock(extract_mutex);
    return extract_error;
}

// Published like extraction's result: the result first, then the end.
void App::startVerify() { runVerifyWorker(false); }

void App::startRepair() { runVerifyWorker(true); }

void App::runVerifyWorker(bool repair) {
    if (verifying || extracting || (repair && pid != 0)) return;
    if (verify_worker.joinable()) verify_worker.join();
    // A finding about another tree is no finding: the repair verifies first.
    if (!verificationCurrent()) forgetVerification();
    verified_tree = fileStamp(fromUtf8(discDir()) / contract::kStampFile);
    verifying = true;
    verify_progress = 0.0;
    cancel_verify = false;
    auto run = [this, repair](std::string image, std::string disc, Verification found) {
        // A repair without a fresh finding verifies first.
        if (!repair || !found.damaged()) found = verifyDisc(disc, verify_progress, &cancel_verify);
        if (repair && found.damaged() && found.error.empty()) {
            verify_progress = 0.0;
            found = repairDisc(image, disc, found, verify_progress, &cancel_verify);
        }
        found.taken_at = static_cast<std::int64_t>(std::time(nullptr));
        {
            std::lock_guard lock(verify_mutex);
            verification = std::move(found);
        }
        verify_progress = 1.0;
        verifying = false;
    };
    try {
        verify_worker = std::thread(run, settings.iso, discDir(), lastVerification());
    } catch (const std::system_error&) {
        std::lock_guard lock(verify_mutex);
        verification = Verification{};
        verification.ran = true;
        verification.error = "N\u00e3o foi poss\u00edvel iniciar a verifica\u00e7\u00e3o";
        verifying = false;
    }
}

Verification App::lastVerification() const {
    std::lock_guard lock(verify_mutex);
    return verification;
}

bool App::verificationCurrent() const {
    return !extracting && fileStamp(fromUtf8(discDir()) / contract::kStampFile) == verified_tree;
}

void App::forgetVerification() {
    std::lock_guard lock(verify_mutex);
    verification = Verification{};
}

}  // namespace launcher
