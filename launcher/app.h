// The launcher's model: one App object owning the options, the mods, the
// project folder, the disc extraction and the running game.
//
// Threads. The interface thread owns App and every field not named here; it
// alone calls the methods. Two workers share a few fields with it:
//  - the extraction worker (`worker`, with its copy helpers inside
//    extractDisc) writes `progress` (atomic) and `extract_error` (under
//    `extract_mutex`), then `extracting` = false (atomic, last); it reads
//    `cancel_extract` (atomic), which the interface thread sets.
//  - the verify/repair worker (`verify_worker`) writes `verify_progress`
//    (atomic) and `verification` (under `verify_mutex`), then `verifying` =
//    false (atomic, last); it reads `cancel_verify` (atomic).
// Whoever reads `extracting` or `verifying` false finds the final result in
// place. The bridge's alarm thread touches no field of App, nor do the disc
// watch's and the image browser's workers (launcher/disc/watch.h,
// launcher/image_browser.h: they check the chosen image and list folders for
// the interface's state from copies of the paths; they are never joined, so a
// check that hangs is left behind at exit). Both of App's workers are joined
// in ~App, after `cancel_extract` and `cancel_verify` are set.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "launcher/disc/disc.h"
#include "launcher/disc/verify.h"
#include "launcher/ini.h"
#include "launcher/keys.h"
#include "launcher/mods.h"
#include "launcher/settings.h"

namespace launcher {

class DiscWatch;
class FileDescriptor;

class App {
public:
    App();
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    std::string settingsPath() const;
    std::string logPath() const;

    // launcher.ini (and, after it, keymap.ini)
    void load();
    void save() const;

    // Key bindings
    void resetKeys();
    void writeKeymap() const;

    // The disc image
    IsoInfo inspectIso(const std::string& path) const;
    // Starts the extraction worker; false when none was started (one already
    // runs, a verification or repair runs, the game runs, or the thread could
    // not start: then extractError() says why).
    bool startExtract();
    std::string extractError() const;
    std::string discDir() const;
    bool discReady() const;
    // Hands the watch the chosen image and the disc folder to look at, and
    // takes what it found so far; never waits for the files.
    void refreshDiscWatch(DiscWatch& watch, double now) const;

    // The play flow, as the window, a dropped file and the console drive it.
    // The player chose an image: it becomes the setting and is saved (false,
    // with status saying why, for a path the settings file cannot hold). It is
    // not opened here: its check comes from a worker, and extractChosenImage
    // then extracts a valid one not yet extracted.
    bool chooseImage(const std::string& path);
    // The chosen image has not been extracted without being asked yet, and the
    // disc is free (no extraction, verification or game): a path typed or loaded
    // at start waits here until it checks out.
    bool imageAwaitsExtraction() const;
    // Saves and extracts the chosen image, once per path, when it is valid and
    // not ready (as last checked); true when the extraction started.
    bool extractChosenImage(bool image_valid, bool ready);
    // A press of play: starts the game, or the extraction it needs and then the
    // game, once finishPendingLaunch sees that extraction end well.
    bool launchWhenReady();
    // Called once per frame: the launch that waited for its extraction starts,
    // or the status says why the extraction failed.
    void finishPendingLaunch();

    // Verification and repair of the extracted tree, on a worker of their own
    void startVerify();
    // Not while the game runs: it may be reading the files a repair replaces.
    void startRepair();
    Verification lastVerification() const;
    // Whether the last verification still describes the tree: no extraction
    // runs and the tree is the one it looked at (the same .extracted).
    bool verificationCurrent() const;

    // The game
    std::string runnerPath() const;
    bool runnerExists() const;
    bool nativeRendererAvailable() const;
    EnvList buildEnv() const;
    // What the game gets in a safe start: every mod off and the video options at
    // their defaults; the language, input, key map and diagnostics as they are.
    EnvList buildSafeEnv() const;
    bool launch();
    // One start with buildSafeEnv(), offered after a failed run: the saved
    // settings stay as they are and no mod hook runs.
    bool launchSafe();
    bool running();
    void stop();
    // Takes over a game that an earlier launcher started and that still runs.
    void adoptRunningGame();

    // Mods
    void scanMods();
    void setMod(Mod& mod, bool on);

    Settings settings;
    std::vector<Mod> mods;
    std::string root;
    std::string status;
    std::atomic<bool> extracting{false};
    std::atomic<double> progress{0.0};
    std::atomic<bool> cancel_extract{false};  // set when the model goes away: the run stops and cleans up
    std::thread worker;
    mutable std::mutex extract_mutex;
    std::string extract_error;
    std::string extract_image;  // the image the last extraction was started for (interface thread)
    std::uint64_t extractions_started = 0;  // workers startExtract has started (interface thread)
    std::atomic<bool> verifying{false};  // a verification or a repair runs
    std::atomic<double> verify_progress{0.0};
    std::atomic<bool> cancel_verify{false};  // set when the model goes away: the check stops
    std::thread verify_worker;
    mutable std::mutex verify_mutex;
    Verification verification;  // under verify_mutex
    FileStamp verified_tree;    // the tree's .extracted when the last verification started (interface thread)
    // The running game: this launcher's child, or a process holding the game's
    // lock (-1 when only another user's process holds it); 0 when none runs.
    // Never signalled for its number alone.
    std::int64_t pid = 0;
    // This launcher's own game process until it is reaped, and how it ended.
    std::int64_t game_child = 0;
    bool game_child_failed = false;
    bool game_child_ended = false;  // its ending was read (and logged) while others still held the lock
    // An asked-for stop, and when the game is ended for good.
    bool stopping = false;
    std::chrono::steady_clock::time_point stop_deadline{};
    std::string enabled_mods;
    bool first_run = false;
    bool last_run_failed = false;  // the last game ended with a non-zero exit code
    // launcher.ini exists but could not be read: the run goes on with the
    // defaults and never writes over the player's files.
    bool settings_unreadable = false;

private:
    std::string auto_extracted_iso_;  // the last image extracted without being asked
    bool launch_pending_ = false;      // a launch waits for the extraction it started

    bool startGame(bool safe);
    // Whatever keeps the game from starting now, said in status: no runner, a
    // disc being written or checked, or no disc ready (whose extraction then
    // starts when the image is there).
    bool readyToStart();
    // Starts the runner on the boot executable, holding the game's lock (closed here).
    bool spawnGame(bool safe, FileDescriptor& lock);
    EnvList environmentFor(const Settings& s, bool with_mods) const;
    void publishExtractResult(std::string error);
    void runVerifyWorker(bool repair);
    void forgetVerification();
    // Whether the game is still running; once it has ended, its ending is read into status.
    bool gameAlive();
    void finishStop(bool wait);
    std::filesystem::path gameLockPath() const;
    void signalGame(bool force);
    bool gameStillThere() const;
};

}  // namespace launcher
