// Runs a command-line option without a window, reporting on the terminal.
#pragma once

#include "app/command_line.h"

namespace shell {

// Runs a command that works on the project (worksOnTheProject); returns the
// process exit code. The project folder is found as the window finds it.
int runConsole(const CommandLine& line);

}  // namespace shell
