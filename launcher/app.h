// The launcher's model: one App object owning the options, the mods, the
// project folder, the disc extraction and the running game.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "launcher/disc.h"
#include "launcher/disc_verify.h"
#include "launcher/ini.h"
#include "launcher/keys.h"

namespace launcher {

// Every persisted option; the field names are the keys of launcher.ini.
struct Settings {
    std::string iso;
    int resolution = 3;
    int custom_w = 1920;
    int custom_h = 1080;
    bool fullscreen = false;
    bool widescreen = true;
    int tick_rate = 60;
    int internal_scale = 4;
    std::string language = "pt";
    float gamma = 1.15f;
    int aa = 1;  // 0 off, 1 FXAA, 2 SMAA
    bool sharpen_on = false;
    float sharpen = 0.5f;
    bool ao_on = false;
    float ao = 0.6f;
    bool soft_shadows_on = false;
    float soft_shadows = 0.6f;
    int device = 0;  // 0 keyboard and mouse, 1 gamepad
    int mouse_sens = 50;
    bool show_fps = false;
    bool debug = false;
    // Action id -> {primary, secondary} raylib key codes, 0 = unbound.
    std::map<std::string, std::array<int, 2>> keys;
};

struct Resolution {
    const char* label;
    int w;
    int h;
};

// Window-size presets; the last row is the custom size (custom_w x custom_h).
inline constexpr std::array<Resolution, 6> kResolutions = {{
    {"1280 \u00d7 720", 1280, 720},
    {"1600 \u00d7 900", 1600, 900},
    {"1920 \u00d7 1080", 1920, 1080},
    {"2560 \u00d7 1440", 2560, 1440},
    {"3840 \u00d7 2160", 3840, 2160},
    {"Personalizada", 0, 0},
}};
inline constexpr int kCustomResolution = static_cast<int>(kResolutions.size()) - 1;

// One mod package under mods/<id>.
struct Mod {
    std::string id;
    std::string name;
    std::string description;
    std::string author;
    std::string version;
    std::string dir;
    bool virtual_iso = false;
    std::string on_enable;
    std::string on_disable;
    EnvList env;  // the [env] lines of its manifest, in order
    bool enabled = false;
};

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
    static std::string keyName(int key);

    // The disc image
    IsoInfo inspectIso(const std::string& path) const;
    void startExtract();
    std::string extractError() const;
    std::string discDir() const;
    bool discReady() const;

    // Verification and repair of the extracted tree, on a worker of their own
    void startVerify();
    void startRepair();
    Verification lastVerification() const;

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
    std::atomic<bool> verifying{false};  // a verification or a repair runs
    std::atomic<double> verify_progress{0.0};
    std::thread verify_worker;
    mutable std::mutex verify_mutex;
    Verification verification;  // under verify_mutex
    std::int64_t pid = 0;
    std::string enabled_mods;
    bool first_run = false;

private:
    void publishExtractResult(std::string error);
    void runVerifyWorker(bool repair);
    void forgetVerification();
    void applyEndingStatus(int wait_status, bool waited);
};

}  // namespace launcher
