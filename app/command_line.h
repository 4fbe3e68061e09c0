// The launcher's command line: with an option it works without a window and
// reports on the terminal. Parsed by a pure function so it can be tested alone.
#pragma once

#include <string>
#include <vector>

namespace shell {

enum class CommandKind {
    Window,   // no option: open the window
    Check,    // --check ISO
    Extract,  // --extract [ISO]
    Verify,   // --verify
    Repair,   // --repair
    Report,   // --report [FILE]
    Usage,    // a usage error: see error
};

struct Command {
    CommandKind kind = CommandKind::Window;
    std::string path;   // the ISO of --check and --extract, the FILE of --report; empty when omitted
    std::string error;  // for Usage: what was wrong, in Portuguese
};

// Exit codes of a run from the command line.
inline constexpr int kExitOk = 0;
inline constexpr int kExitProblem = 1;  // a problem was found, or the work failed
inline constexpr int kExitUsage = 2;

// The arguments after the program name.
Command parseCommandLine(const std::vector<std::string>& args);

// The help printed after a usage error.
const char* usageText();

}  // namespace shell
