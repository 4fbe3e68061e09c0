// The launcher's command line. Parsing is a pure function of the arguments, so
// the tests call it directly; running a command that needs no window only
// writes text. Each option is one row of the table in command_line.cpp.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

enum class Command {
    Window,   // no option: open the launcher's window
    Help,     // --help
    Version,  // --version
    Usage,    // a line that could not be understood: usage on stderr, exit code 2
};

struct CommandLine {
    Command command = Command::Window;
    std::string error;  // why the line was refused (Command::Usage)
};

// `args` are the arguments after the program name.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// Short usage in Portuguese, one line per option.
std::string usageText();

// "Velmora Quenth Launcher 0.1" and, when built from a clone, " (git <revision>)".
std::string versionText(std::string_view version, std::string_view revision);

// Runs a command that needs no window and returns the process's exit code.
int runWithoutWindow(const CommandLine& line, std::FILE* out, std::FILE* err);

}  // namespace shell
