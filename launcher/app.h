// The launcher's model: one App object owning the options, the mods, the
// project folder, the disc extraction and the running game.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "launcher/disc.h"
#include "launcher/ini.h"
#include "launcher/keys.h"
#include "launcher/mods.h"
#include "launcher/settings.h"

namespace launcher {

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
    void startExtract();
    std::string extractError() const;
    std::string discDir() const;
    bool discReady() const;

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
    std::int64_t pid = 0;
    std::string enabled_mods;
    bool first_run = false;
    bool last_run_failed = false;  // the last game ended with a non-zero exit code

private:
    bool startGame(bool safe);
    EnvList environmentFor(const Settings& s, bool with_mods) const;
    void publishExtractResult(std::string error);
    // Whether the game is still running; once it has ended, its ending is read into status.
    bool gameAlive();
};

}  // namespace launcher
