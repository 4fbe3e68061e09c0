// What the shell asks of the operating system before the window exists: the
// arguments as UTF-8, a console for the command line, the executable's folder,
// the display and the system's fonts. One file per system (os_posix.cpp,
// os_windows.cpp).
#pragma once

#include <functional>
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

// From here on the end of the player's session ends the frame loop as the
// window's close control does, so the usual shutdown saves the settings:
// SIGTERM, SIGHUP and SIGINT (a logout, a closed terminal, Ctrl+C); on Windows
// a closed console, Ctrl+C and the end of the session.
void watchSessionEnd();
// Once the window is open: on Windows a session that ends (a logoff, a
// shutdown) is told to the window, and the process may be ended as soon as
// that message is answered, so `save` runs there, on the interface thread,
// inside the frame's event polling. Elsewhere the signals above suffice.
void saveAtSessionEnd(std::function<void()> save);
bool sessionEnding();
// The shutdown has saved: a system waiting on it (Windows gives a closing
// console a few seconds) may end the process now.
void sessionEndDone();

// The open window's id as the system names it (an X11 window, a Windows
// HWND), in decimal, for a later start on the same project.
std::string windowId();
// Brings the window with this id to the front (X11 _NET_ACTIVE_WINDOW,
// Windows SetForegroundWindow); false when there is no such window.
bool bringToFront(const std::string& window_id);

// The system's own font folder (%WINDIR%\Fonts), empty where the fixed list covers it.
std::string systemFontFolder();

}  // namespace shell
