// The support report: one plain-text file with what a helper asks for first
// (versions, system, the disc, the options and keys, the mods, the game's
// environment, how the last game ended and the ends of both logs). Gathering
// reads the disk; the text is a pure function of what was gathered; writing
// is one atomic file write. The report names nobody and shows no secret (see
// launcher/privacy.h), and every section is capped, saying what was cut, so a
// folder of huge manifests or logs cannot make it huge.
#pragma once

#include "launcher/app.h"
#include "launcher/disc/disc.h"
#include "launcher/file_io.h"
#include "launcher/ini.h"
#include "launcher/launcher_log.h"
#include "launcher/privacy.h"
#include "launcher/version.h"

#include <array>

#include <optional>
#include <string>
#include <vector>

namespace launcher {

// Written into the project folder, replacing the previous report.
inline constexpr const char* kReportFile = "relatorio-de-suporte.txt";
inline constexpr const char* kNotVerified = "n\u00e3o verificado";

// What only the window knows: the graphics driver's strings.
struct GraphicsInfo {
    std::string renderer;  // GL_RENDERER, the GPU as the driver names it
    std::string version;   // GL_VERSION
};

// Everything the report shows, taken at one moment.
struct ReportFacts {
    std::string generated_at;  // UTC, "2026-12-17 23:55:00 UTC"
    std::string os;
    std::string cpu;
    GraphicsInfo graphics;
    std::vector<std::string> home_paths;  // written as ~ wherever a path starts with one
    std::string project;
    bool runner_built = false;
    bool native_renderer = false;
    std::string status;
    std::string iso;
    IsoInfo iso_check;
    bool extracting = false;
    double progress = 0;
    bool disc_ready = false;
    std::string extract_error;
    // The outcome of the last check of the extracted files against their
    // recorded sizes and checksums; kNotVerified until one has run.
    std::string last_verification = kNotVerified;
    std::optional<std::string> settings_file;  // launcher.ini as on disk; nothing when absent
    std::optional<std::string> keymap_file;
    std::vector<std::array<int, 2>> bindings;  // the key codes of each of kActions, in order
    struct ModLine {
        std::string id, name, version;
        bool enabled = false;
    };
    std::vector<ModLine> mods;  // the first kReportMods
    size_t mod_count = 0;
    EnvList environment;  // what the launcher adds to its own environment for the game
    size_t environment_more = 0;  // variables past the section's cap, counted only
    GameEnding last_game;
    FileTail log;
    FileTail launcher_log;
    PrivateNames names;
};

// Caps: what a helper reads, many times what a real project holds.
inline constexpr size_t kReportValueCap = 2048;          // one line's value
inline constexpr size_t kReportFileCap = 64u << 10;      // launcher.ini, keymap.ini
inline constexpr size_t kReportSectionCap = 32u << 10;   // the mods, the environment
inline constexpr size_t kReportGameLogTail = 12000;      // as much as the log card shows
inline constexpr size_t kReportLauncherLogTail = 8192;
inline constexpr size_t kReportMods = 500;

// The chosen image's check and the tree's readiness come from disc, as the
// window last had them, so that the window never opens the image itself;
// without one (the command line) they are worked out here.
ReportFacts gatherReport(const App& app, const GraphicsInfo& graphics, const DiscWatch* disc = nullptr);

std::string reportText(const ReportFacts& facts);

// How a system spells paths: POSIX's are case-exact with '/' alone; Windows'
// ignore case (ASCII letters, the drive's among them) and take '\\' and '/' alike.
enum class PathSpelling { posix, windows };
#ifdef _WIN32
inline constexpr PathSpelling kSystemPathSpelling = PathSpelling::windows;
#else
inline constexpr PathSpelling kSystemPathSpelling = PathSpelling::posix;
#endif

// Every path in text that starts with one of the home folders, written from ~.
std::string homeRelative(const std::string& text, const std::vector<std::string>& home_paths,
                         PathSpelling spelling = kSystemPathSpelling);

// The player's home folder as the system names it (HOME, or USERPROFILE on
// Windows) and as it resolves, without a trailing separator.
std::vector<std::string> homePaths();

std::string reportPath(const App& app);

// Why the report may not be written at path, in the player's words: the path
// must name a regular file (not a link) or a new name in an existing folder.
// Empty when it may.
std::string reportTargetProblem(const std::string& path);

// Writes the report atomically; false when it could not be written.
bool writeReport(const std::string& path, const std::string& text);

}  // namespace launcher
