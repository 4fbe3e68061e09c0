/*
 * Turns a parsed launcher.ini into a Settings record, and a record back into text. applySettings
 * reads values through small helpers that supply a fresh record's defaults, and clamps the options
 * that have a fixed range. settingsText writes the section and key names that applySettings looks
 * up, so a name changed on one side must change on the other. The [keys] section and the keymap
 * share one routine for their binding lines. The list of enabled mods is written here but not read
 * back by applySettings.
 */
#include "launcher/settings.h"
#include "launcher/mods.h"
#include "launcher/file_io.h"
#include "launcher/keys.h"
#include "launcher/settings_text.h"
#include "launcher/utf8_path.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <locale.h>

namespace fs = std::filesystem;

namespace launcher {

std::optional<int> parseInt(std::string_view text) {
    // strtoll needs a terminating null, which a string_view does not promise.
    std::string copy(text);
    const char* begin = copy.c_str();
    char* end = nullptr;
    // strtoll never resets errno, so an ERANGE left by an earlier call would reject a good number.
    errno = 0;
    long long value = std::strtoll(begin, &end, 10);
    // end still at begin means no digits were found. The range test is done on the wider type,
    // before the cast could change the value.
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

float parseDecimal(std::string_view text) {
    // atof itself, run in the C locale on this thread only, so a comma-decimal
    // locale of the process changes nothing (and other threads see no change).
    const std::string copy(text);
#if defined(_WIN32)
    // Created once and kept for the life of the process.
    static const _locale_t c_locale = _create_locale(LC_ALL, "C");
    const double value = _strtod_l(copy.c_str(), nullptr, c_locale);
#else
    // Created once and kept for the life of the process, so it is never freed while a thread is
    // using it.
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // The thread's former locale has to be put back before returning, or its later number
    // formatting would change.
    const locale_t previous = ::uselocale(c_locale);
    const double value = std::strtod(copy.c_str(), nullptr);
    ::uselocale(previous);
#endif
    // "nan" would pass through every clamp; it counts as no number.
    return std::isnan(value) ? 0.0f : static_cast<float>(value);
}

std::string formatDecimal(float value) {
    char buffer[32];
    // to_chars ignores the locale and writes no terminating null, hence the length taken from
    // result.ptr. Six digits with sign and exponent fit easily in 32 characters; 1.15f, stored as
    // about 1.14999998, comes out as "1.15".
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

namespace {

// A missing option takes its default; one present but not a number takes it too.
int intOption(const IniDocument& ini, const char* section, const char* key, int fallback) {
    return parseInt(get(ini, section, key, std::to_string(fallback))).value_or(fallback);
}

bool flagOption(const IniDocument& ini, const char* section, const char* key, bool fallback) {
    // Only an exact "1" is on; "true" reads as off.
    return get(ini, section, key, fallback ? "1" : "0") == "1";
}

// A present value that is not a number reads as 0 and so lands on the low end.
float decimalOption(const IniDocument& ini, const char* key, float fallback, float low, float high) {
    return std::clamp(parseDecimal(get(ini, "video", key, formatDecimal(fallback))), low, high);
}

}  // namespace

// Bindings are the exception to full replacement: an action without a [keys] entry keeps what s
// already held.
void applySettings(const IniDocument& ini, Settings& s) {
    // Every fallback is the default a new Settings holds, so the two cannot drift apart.
    const Settings d;
    s.iso = get(ini, "game", "iso", d.iso);
    // Keeps the value a valid row of kResolutions; 9 becomes 5, the custom row.
    s.resolution = std::clamp(intOption(ini, "video", "resolution", d.resolution), 0, kCustomResolution);
    s.custom_w = intOption(ini, "video", "custom_w", d.custom_w);
    s.custom_h = intOption(ini, "video", "custom_h", d.custom_h);
    s.fullscreen = flagOption(ini, "video", "fullscreen", d.fullscreen);
    s.widescreen = flagOption(ini, "video", "widescreen", d.widescreen);
    s.tick_rate = std::clamp(intOption(ini, "video", "tick_rate", d.tick_rate), 30, 60);
    s.internal_scale = std::clamp(intOption(ini, "video", "internal_scale", d.internal_scale), 1, 4);
    s.gamma = decimalOption(ini, "gamma", d.gamma, 0.8f, 1.6f);
    // Older files only have fxaa=0/1; a present aa always wins.
    const int aa_fallback = get(ini, "video", "fxaa", "1") == "0" ? 0 : d.aa;
    // fxaa=0 without aa gives 0, and aa=7 is clamped to 2. An aa that is not a number takes the
    // default 1, whatever fxaa says.
    s.aa = std::clamp(parseInt(get(ini, "video", "aa", std::to_string(aa_fallback))).value_or(d.aa), 0, 2);
    s.sharpen_on = flagOption(ini, "video", "sharpen_on", d.sharpen_on);
    s.sharpen = decimalOption(ini, "sharpen", d.sharpen, 0.05f, 1.0f);
    s.ao_on = flagOption(ini, "video", "ao_on", d.ao_on);
    s.ao = decimalOption(ini, "ao", d.ao, 0.05f, 1.0f);
    s.soft_shadows_on = flagOption(ini, "video", "soft_shadows_on", d.soft_shadows_on);
    s.soft_shadows = decimalOption(ini, "soft_shadows", d.soft_shadows, 0.05f, 1.0f);
    s.language = get(ini, "game", "language", d.language);
    // Any positive number means gamepad; zero and negatives mean keyboard.
    s.device = intOption(ini, "input", "device", d.device) > 0 ? 1 : 0;
    s.mouse_sens = std::clamp(intOption(ini, "input", "mouse_sens", d.mouse_sens), 1, 100);
    s.show_fps = flagOption(ini, "advanced", "show_fps", d.show_fps);
    s.debug = flagOption(ini, "advanced", "debug", d.debug);

    for (const Action& action : kActions) {
        std::string text = get(ini, "keys", action.id, "");
        if (text.empty()) continue;  // keeps the default binding
        int primary = 0, secondary = 0;
        // Numbers that do not match stay 0, that is, unbound: "65" gives {65, 0}.
        std::sscanf(text.c_str(), "%d,%d", &primary, &secondary);
        s.keys[action.id] = {primary, secondary};
    }
}

const Resolution& resolutionPreset(const Settings& s) {
    // Clamped again because a record need not have come through applySettings; the cast follows
    // the clamp so a negative cannot become a huge index.
    return kResolutions[static_cast<size_t>(std::clamp(s.resolution, 0, kCustomResolution))];
}

WindowSize windowSize(const Settings& s) {
    const Resolution& preset = resolutionPreset(s);
    // A zero in the table marks the custom row, the only one that uses custom_w and custom_h.
    return {preset.w != 0 ? preset.w : s.custom_w, preset.h != 0 ? preset.h : s.custom_h};
}

std::array<int, 2> binding(const Settings& s, const char* id) {
    auto it = s.keys.find(id);
    return it == s.keys.end() ? std::array<int, 2>{0, 0} : it->second;
}

namespace {

// A value that does not fit on its line is written empty rather than break the file.
std::string lineValue(const std::string& value) { return fitsOnALine(value) ? value : std::string(); }

void appendBindings(std::string& out, const Settings& s) {
    // Walks kActions rather than s.keys, so the order is fixed and ids outside the table are
    // dropped. An unbound action is written as "0,0", which is not empty and so reads back as
    // unbound instead of keeping a default.
    for (const Action& action : kActions) {
        std::array<int, 2> keys = binding(s, action.id);
        out += action.id;
        out += '=' + std::to_string(keys[0]) + ',' + std::to_string(keys[1]) + '\n';
    }
}

}  // namespace

std::string settingsText(const Settings& s, const std::vector<Mod>& mods) {
    auto flag = [](bool on) { return on ? "1" : "0"; };
    std::string out;
    out += "[game]\n";
    out += "iso=" + lineValue(s.iso) + "\n";
    out += "language=" + lineValue(s.language) + "\n";
    out += "\n[video]\n";
    out += "resolution=" + std::to_string(s.resolution) + "\n";
    out += "custom_w=" + std::to_string(s.custom_w) + "\n";
    out += "custom_h=" + std::to_string(s.custom_h) + "\n";
    out += std::string("fullscreen=") + flag(s.fullscreen) + "\n";
    out += std::string("widescreen=") + flag(s.widescreen) + "\n";
    out += "tick_rate=" + std::to_string(s.tick_rate) + "\n";
    out += "internal_scale=" + std::to_string(s.internal_scale) + "\n";
    // Uses formatDecimal so the decimal mark is a point in every locale, as parseDecimal expects.
    out += "gamma=" + formatDecimal(s.gamma) + "\n";
    out += "aa=" + std::to_string(s.aa) + "\n";
    out += std::string("sharpen_on=") + flag(s.sharpen_on) + "\n";
    out += "sharpen=" + formatDecimal(s.sharpen) + "\n";
    out += std::string("ao_on=") + flag(s.ao_on) + "\n";
    out += "ao=" + formatDecimal(s.ao) + "\n";
    out += std::string("soft_shadows_on=") + flag(s.soft_shadows_on) + "\n";
    out += "soft_shadows=" + formatDecimal(s.soft_shadows) + "\n";
    out += "\n[input]\n";
    out += "device=" + std::to_string(s.device) + "\n";
    out += "mouse_sens=" + std::to_string(s.mouse_sens) + "\n";
    out += "\n[advanced]\n";
    out += std::string("show_fps=") + flag(s.show_fps) + "\n";
    out += std::string("debug=") + flag(s.debug) + "\n";
    out += "\n[keys]\n";
    appendBindings(out, s);
    out += "\n[mods]\n";
    out += "enabled=" + enabledList(mods) + "\n";
    return out;
}

// Holds the same lines as the [keys] section, but with no section header.
std::string keymapText(const Settings& s) {
    std::string out;
    appendBindings(out, s);
    return out;
}

}  // namespace launcher
