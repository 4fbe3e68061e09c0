// The launcher's own small log, ps2recomp/logs/launcher.log in the project:
// each start with its version, every message of the status line as it is set
// (App::say), how each game ended, and why a window could not open.
// A start from the application menu has no terminal; these lines are what is
// left of it. Bounded: a log that would pass kLauncherLogLimit becomes
// launcher.log.1, replacing the one before, and a new one starts.
#pragma once

#include <cstdint>
#include <string>

namespace launcher {

inline constexpr const char* kLauncherLogFile = "ps2recomp/logs/launcher.log";
inline constexpr std::uint64_t kLauncherLogLimit = 256u << 10;

// Appends "<UTC time> <text>" as one line; line ends inside text become spaces.
// Only in a game project (one with its marker), never through a link nor into
// anything but a regular file. False when nothing was written.
bool appendLauncherLog(const std::string& root, const std::string& text);

// Logs that the game ended and how: "código 3", "sinal 9 (SIGKILL)" (the
// words of describeEnding in launcher/platform/platform.h).
void logGameEnding(const std::string& root, const std::string& how);

// The last game ending the log holds: its words and its time; empty when none.
struct GameEnding {
    std::string how;   // "código 3"
    std::string when;  // "2026-12-18 04:20:11 UTC"
};
GameEnding lastGameEnding(const std::string& root);

}  // namespace launcher
