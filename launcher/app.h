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
#include "launcher/status.h"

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
    // Called once per frame: the launch that waited for its extraction starts.
    void finishPendingLaunch();

    // The status line. say() gives the subject its newest message and records
    // it in launcher.log at once; clearStatus() drops one that no longer holds.
    void say(Subject subject, std::string message);
    void clearStatus(Subject subject);
    // The image chosen before this one whose extracted tree is still the one in
    // the disc folder (a failed extraction of another image leaves it as it
    // was); empty when there is none. Choosing it again needs no extraction.
    std::string earlierReadyImage() const;

    // Called once per frame, before the frame reads the status: the messages
    // follow what changed since the last frame (an extraction that ended,
    // another image chosen, the runner built meanwhile).
    void updateStatus();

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
    // Whether the game's runner still runs (this launcher's child, or one an
    // earlier launcher started); once it has ended, how it ended is in status.
    bool running();
    // ENCERRAR: asks the runner once to end (SIGTERM to its process alone) and
    // waits for it; asked again, nothing more is sent.
    void stop();
    // After kForceAfter without an end, the player may end the game's whole
    // process group (on Windows its job) at once.
    bool forceOffered() const;
    void forceStop();
    // Ends the processes the game left holding its lock: asked first, then,
    // when asked again, for good.
    void endLeftovers();
    // Takes over a game that an earlier launcher started and that still runs,
    // or notes what the last game left behind.
    void adoptRunningGame();
    // Why the runner cannot be started although it is there ("sem permissão
    // de execução"), empty when it can.
    std::string runnerProblem() const;

    // Mods
    void scanMods();
    void setMod(Mod& mod, bool on);

    Settings settings;
    std::vector<Mod> mods;
    std::string root;
    StatusBoard status;  // written through say() and clearStatus()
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
    // The running game's runner: this launcher's child, or the runner of a game
    // another launcher started (-1 when only another user's processes, which
    // cannot be looked at, hold the game's lock); 0 when none runs.
    std::int64_t pid = 0;
    // This launcher's own game process until it is reaped.
    std::int64_t game_child = 0;
    // ENCERRAR was pressed, and when: the runner has been asked once.
    bool stopping = false;
    std::chrono::steady_clock::time_point stop_asked_at{};
    // What this launcher's running game was started with: later changes are
    // shown as valid from the next run. Unknown for a game it did not start.
    struct GameStart {
        bool known = false;
        bool safe = false;  // started by "Jogar sem mods"
        Settings settings;  // the player's options at the start
        int mods = 0;       // mods enabled at the start
    };
    GameStart game_start;
    // What the game left holding its lock after its runner ended, by pid and name.
    struct Leftover {
        std::int64_t pid = 0;
        std::string name;
    };
    std::vector<Leftover> leftovers;
    bool leftovers_asked = false;  // endLeftovers has asked them once
    // Why the game's logs cannot be written in the project (its lock then lives
    // in the user's runtime folder); empty when they can.
    std::string game_logs_problem;
    std::string enabled_mods;
    bool first_run = false;
    bool last_run_failed = false;   // the last game ended with a non-zero exit code or crashed
    bool last_run_crashed = false;  // ... by a fault (SIGSEGV, an exception): status says which
    // launcher.ini exists but could not be read: the run goes on with the
    // defaults and never writes over the player's files.
    bool settings_unreadable = false;

private:
    std::string auto_extracted_iso_;  // the last image extracted without being asked
    bool launch_pending_ = false;      // a launch waits for the extraction it started
    bool extraction_unnoted_ = false;  // an extraction started whose ending the status has not said yet
    std::string status_image_;         // the chosen image as the status last saw it
    std::string earlier_image_;        // the last image chosen before this one whose tree was ready
    mutable FileStamp runner_looked_at_;  // the runner as runnerProblem last read it
    mutable std::string runner_problem_;  // and what it found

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
    // Whether the runner is still there; once it has ended, its ending is read into status.
    bool runnerAlive();
    // A crash has its words in crash; failed is a non-zero exit code.
    void recordEnding(const std::string& how, const std::string& crash, bool failed);
    void refreshLeftovers(const std::filesystem::path& lock);
    // Where the game's lock lives: the project's logs folder, or, when that
    // cannot be written, the user's runtime folder under a name made from the
    // project's path; and the one of them that a game holds now (empty: none).
    std::filesystem::path projectGameLock() const;
    std::filesystem::path runtimeGameLock() const;
    std::filesystem::path heldGameLock() const;
    std::filesystem::path runtime_folder_;
};

}  // namespace launcher
