// The launcher's command line. Parsing is a pure function of the arguments, so
// the tests call it directly; running a command that needs no window only
// writes text. Each option is one row of the table in command_line.cpp.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell {

enum class Command {
    Window,   // no option: open the launcher's window
    Help,     // --help
    Version,  // --version
    Usage,    // a line that could not be understood: usage on stderr, exit code 2
    // Work on the project's disc, without a window (app/console.cpp):
    Check,    // --check ISO
    Extract,  // --extract [ISO]
    Verify,   // --verify
    Repair,   // --repair
    Report,   // --report [FILE]
};

struct CommandLine {
    CommandLine() = default;
    CommandLine(Command c, std::string why, std::string file = {})
        : command(c), error(std::move(why)), path(std::move(file)) {}

    Command command = Command::Window;
    std::string error;  // why the line was refused (Command::Usage)
    std::string path;   // the ISO of --check and --extract, the FILE of --report; empty when omitted
};

// Exit codes of a run from the command line.
inline constexpr int kExitOk = 0;
inline constexpr int kExitProblem = 1;  // a problem was found, or the work failed
inline constexpr int kExitUsage = 2;

// The commands that need the model and the project folder.
inline bool worksOnTheProject(Command command) { return command >= Command::Check; }

// `args` are the arguments after the program name.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// Short usage in Portuguese, one line per option.
std::string usageText();

// "Velmora Quenth Launcher 0.1" and, when built from a clone, " (git <revision>)".
std::string versionText(std::string_view version, std::string_view revision);

// Runs a command that needs no window and returns the process's exit code.
int runWithoutWindow(const CommandLine& line, std::FILE* out, std::FILE* err);

}  // namespace shell
