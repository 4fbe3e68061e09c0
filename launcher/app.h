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
    bool launch();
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
    std::thread worker;
    mutable std::mutex extract_mutex;
    std::string extract_error;
    std::int64_t pid = 0;
    std::string enabled_mods;
    bool first_run = false;

private:
    void publishExtractResult(std::string error);
    // Whether the game is still running; once it has ended, its ending is read into status.
    bool gameAlive();
};

}  // namespace launcher
