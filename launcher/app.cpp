#include "launcher/app.h"
#include "launcher/utf8_path.h"

#include "launcher/disc/staging.h"
#include "launcher/file_io.h"
#include "launcher/platform/platform.h"
#include "launcher/project.h"
#include "launcher/runner_contract.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace launcher {

App::App() {
    root = projectRootFromHere();
    if (isTranslocated(root)) say(Subject::settings, kQuarantineMessage);
    // Defaults first, so a file that lacks some actions keeps their default keys.
    resetKeys();
    // Saves killed halfway leave their temporary files behind.
    removeStaleTemporaries(fromUtf8(settingsPath()));
    removeStaleTemporaries(fromUtf8(root) / contract::kKeymapFile);
    load();
    scanMods();
    runtime_folder_ = runtimeFolder();
    adoptRunningGame();
    // A swap of disc trees that a killed extraction left halfway is finished or undone.
    const std::string recovery = recoverDiscSwap(fromUtf8(discDir()));
    if (status.newest().empty()) say(Subject::extraction, recovery);
}

// A running extraction is cancelled and then awaited: it stops between chunks, removes what it wrote and stamps nothing.
App::~App() {
    cancel_extract = true;
    cancel_verify = true;
    // A running game, even one asked to end, is left to run: closing the launcher ends no game.
    if (worker.joinable()) worker.join();
    if (verify_worker.joinable()) verify_worker.join();
}

std::string App::settingsPath() const { return toUtf8(fromUtf8(root) / "launcher.ini"); }

std::string App::logPath() const { return toUtf8(fromUtf8(root) / contract::kRunnerLog); }

}  // namespace launcher
