// The launcher's options as one record, and the window-size presets.
#pragma once

#include <array>
#include <map>
#include <string>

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
    // Action id -> {primary, secondary} key codes (launcher/key_codes.h), 0 = unbound.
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

// The preset row of settings.resolution, held inside the table as loading holds it.
const Resolution& resolutionPreset(const Settings& settings);

struct WindowSize {
    int w;
    int h;
};

// The game's window size: the preset's, or the custom one for the last row.
WindowSize windowSize(const Settings& settings);

// The {primary, secondary} keys bound to an action, {0, 0} when it has no entry.
std::array<int, 2> binding(const Settings& settings, const char* action_id);

}  // namespace launcher
