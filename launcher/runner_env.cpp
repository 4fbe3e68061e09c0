// Where the runner is, and the environment it is started with.
#include "launcher/app.h"
#include "launcher/file_io.h"
#include "launcher/runner_contract.h"
#include "launcher/utf8_path.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace launcher {

namespace {

// Two fixed decimals, so 0.6 becomes "0.60"; the cast spells out the promotion that a variadic
// call makes anyway.
std::string fraction(float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
    return buffer;
}

const char* flag(bool on) { return on ? "1" : "0"; }

// A mod's value: every ${MOD_DIR} replaced by its folder, left to right.
std::string expandModDir(const std::string& value, const std::string& dir) {
    // Ten characters, the length the search steps over after each replacement.
    static const std::string token = "${MOD_DIR}";
    std::string out;
    size_t from = 0;
    // The search resumes in value, not in out, so a folder whose own name holds the token is not
    // expanded again. With dir "/m", "${MOD_DIR}/a" matches at 0, from moves to 10 and the tail
    // "/a" gives "/m/a".
    for (size_t at = value.find(token); at != std::string::npos; at = value.find(token, from)) {
        out.append(value, from, at - from);
        out += dir;
        from = at + token.size();
    }
    // Copies what follows the last token, or the whole value when there was none.
    out.append(value, from, std::string::npos);
    return out;
}

// Everything that is not a video option carries over; the video options take
// the defaults of a fresh record.
// The video options are listed, so an option added later keeps its value in a safe start.
Settings withDefaultVideo(const Settings& current) {
    const Settings defaults;
    // The copy comes first so that language, input, debug and key bindings survive; only the
    // fields assigned below are reset.
    Settings safe = current;
    safe.resolution = defaults.resolution;
    safe.custom_w = defaults.custom_w;
    safe.custom_h = defaults.custom_h;
    safe.fullscreen = defaults.fullscreen;
    safe.widescreen = defaults.widescreen;
    safe.tick_rate = defaults.tick_rate;
    safe.internal_scale = defaults.internal_scale;
    safe.gamma = defaults.gamma;
    safe.aa = defaults.aa;
    safe.sharpen_on = defaults.sharpen_on;
    safe.sharpen = defaults.sharpen;
    safe.ao_on = defaults.ao_on;
    safe.ao = defaults.ao;
    safe.soft_shadows_on = defaults.soft_shadows_on;
    safe.soft_shadows = defaults.soft_shadows;
    return safe;
}

}  // namespace

// Joined as a path and handed back as UTF-8, the form in which App keeps its folder names.
std::string App::runnerPath() const { return toUtf8(fromUtf8(root) / contract::kRunner); }

bool App::runnerExists() const { return pathExists(fromUtf8(runnerPath())); }

// Decides whether environmentFor sends the native renderer's variables.
bool App::nativeRendererAvailable() const { return pathExists(fromUtf8(root) / contract::kNativeRenderer); }

EnvList App::buildEnv() const { return environmentFor(settings, true); }

// A safe start differs from a normal one in two ways: default video options and no mod variables.
EnvList App::buildSafeEnv() const { return environmentFor(withDefaultVideo(settings), false); }

// Builds the list in two layers: the launcher's own variables, each name added at most once, then
// those of the mods. The mods must come last, because they replace or extend entries by looking up
// names already in the list.
EnvList App::environmentFor(const Settings& s, bool with_mods) const {
    const fs::path project = fromUtf8(root);
    const fs::path disc = fromUtf8(discDir());
    EnvList env;
    env.emplace_back("PS2X_CD_IMAGE", toUtf8(disc / contract::kLayoutFile));
    env.emplace_back("PS2X_CD_ROOT", toUtf8(disc));

    // Without the module the whole group is left out rather than sent as "0", so the image options
    // below have no effect on the launcher's own variables.
    if (nativeRendererAvailable()) {
        env.emplace_back("PS2X_GS_PARALLEL", "1");
        env.emplace_back("PS2X_GS_PARALLEL_MODULE", toUtf8(project / contract::kNativeRenderer));
        env.emplace_back("PS2X_GS_NATIVE_PRESENT", "1");
        env.emplace_back("PS2X_GS_NATIVE_SCALE", std::to_string(s.internal_scale));
        env.emplace_back("PS2X_GS_NATIVE_GAMMA", fraction(s.gamma));
        // aa holds a single choice, so at most one of the two filters is on; 0 sends "0" for both.
        env.emplace_back("PS2X_GS_NATIVE_FXAA", flag(s.aa == 1));
        env.emplace_back("PS2X_GS_NATIVE_SMAA", flag(s.aa == 2));
        // Each effect travels twice: its effective strength and the remembered one.
        env.emplace_back("PS2X_GS_NATIVE_SHARPEN", s.sharpen_on ? fraction(s.sharpen) : "0.00");
        // With sharpening off and a strength of 0.5, the line above sends "0.00" and this one
        // "0.50".
        env.emplace_back("PS2X_SHARPEN_AMOUNT", fraction(s.sharpen));
        env.emplace_back("PS2X_GS_NATIVE_AO", s.ao_on ? fraction(s.ao) : "0.00");
        env.emplace_back("PS2X_AO_AMOUNT", fraction(s.ao));
        env.emplace_back("PS2X_GS_NATIVE_SOFT_SHADOWS", s.soft_shadows_on ? fraction(s.soft_shadows) : "0.00");
        env.emplace_back("PS2X_SOFT_SHADOWS_AMOUNT", fraction(s.soft_shadows));
    }

    // Resolves the preset or custom size first; resolution 3 yields "2560x1440".
    const WindowSize window = windowSize(s);
    env.emplace_back("PS2X_WINDOW_SIZE", std::to_string(window.w) + "x" + std::to_string(window.h));
    // Sent only when on; off is expressed by the variable's absence, unlike the widescreen flag
    // below.
    if (s.fullscreen) env.emplace_back("PS2X_FULLSCREEN", "1");
    env.emplace_back("VLQ_WIDESCREEN", flag(s.widescreen));
    // 16:9 to four decimals.
    if (s.widescreen) env.emplace_back("PS2X_DISPLAY_ASPECT", "1.7778");
    // Loading clamps the rate to 30..60, so only 60 gives "1"; 30 and anything between give "2".
    env.emplace_back("VLQ_VSYNC_INTERVAL", s.tick_rate > 59 ? "1" : "2");
    env.emplace_back("VLQ_STREAM_30", "0");
    env.emplace_back("VLQ_REAL_CLOCK", "0");
    env.emplace_back("VLQ_LANGUAGE", s.language);
    // Any language other than "pt" selects the second overlay. The variable is added only if the
    // chosen file exists.
    const fs::path overlay = project / "ps2recomp" / fromUtf8(s.language == "pt" ? "vlq_ptbr.ovl" : "vlq_pc.ovl");
    if (pathExists(overlay)) env.emplace_back("PS2X_CD_OVERLAY", toUtf8(overlay));
    if (s.show_fps) env.emplace_back("VLQ_FPS", "1");
    if (s.debug) env.emplace_back("PS2X_DEBUG", "1");
    env.emplace_back("PS2X_VIF1_THREAD", "1");
    env.emplace_back("PS2X_IOP_THREAD", "1");
    env.emplace_back("PS2X_IOP_QUANTUM", "512");
    env.emplace_back("PS2X_GIF_INCREMENTAL", "0");
    const fs::path dumps = project / contract::kGsDumpDir;
    env.emplace_back("PS2X_GS_DUMP", toUtf8(dumps / contract::kGsDumpFile));
    env.emplace_back("PS2X_GS_DUMP_REQUEST", toUtf8(dumps / contract::kGsDumpRequest));
    env.emplace_back("PS2X_GS_DUMP_FRAMES", "300");
    env.emplace_back("PS2X_INPUT_DEVICE", s.device == 1 ? "gamepad" : "keyboard");
    env.emplace_back("PS2X_MOUSE_SENS", std::to_string(s.mouse_sens));
    env.emplace_back("PS2X_KEYMAP", toUtf8(project / contract::kKeymapFile));

    // Leaves before any mod is looked at, so a safe start carries the launcher's values alone.
    if (!with_mods) return env;
    // Enabled mods, in name order: a later mod wins a conflict; texture packs accumulate.
    for (const Mod& mod : mods) {
        if (!mod.enabled) continue;
        for (const auto& [name, raw] : mod.env) {
            if (name.empty()) continue;  // "=x" names no variable; setenv would refuse it too
            std::string value = expandModDir(raw, mod.dir);
            // Searches the launcher's variables and those of earlier mods alike, so a mod can
            // replace either.
            auto existing = std::find_if(env.begin(), env.end(), [&](const auto& e) { return e.first == name; });
            // The first pack creates the entry and later ones are appended: "/m/a" then "/m/b"
            // gives "/m/a:/m/b" on POSIX, with ';' on Windows. Any other name keeps only the last
            // value.
            if (existing == env.end())
                env.emplace_back(name, std::move(value));
            else if (name == "PS2X_TEXTURE_PACKS")
                existing->second += contract::kPathListSeparator + value;
            else
                existing->second = std::move(value);
        }
    }
    return env;
}

}  // namespace launcher
