// What the shell asks of the operating system before the window exists: the
// arguments as UTF-8, a console for the command line, the executable's folder,
// the display and the system's fonts. One file per system (os_posix.cpp,
// os_windows.cpp).
#pragma once

#include <string>
#include <vector>

namespace shell {

// The arguments after the program name, in UTF-8 whatever the system's code page.
std::vector<std::string> programArguments(int argc, char** argv);

// A program without a console of its own (a Windows GUI program) writes to the
// console it was started from, if any. Elsewhere nothing to do.
void useParentConsole();

// The folder of the running executable, in UTF-8.
std::string executableDirectory();

// Why no window can open before trying (no X display), or empty.
std::string displayProblem();

// What to tell the player when the window did not open.
std::string windowProblem();

// The system's own font folder (%WINDIR%\Fonts), empty where the fixed list covers it.
std::string systemFontFolder();

}  // namespace shell
