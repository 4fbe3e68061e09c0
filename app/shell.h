// The shell's pure decisions: window fitting, the interface scale, the
// scripted-run variables, the font file and the assets folder. Kept free of
// the window library so they can be tested on their own.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace shell {

inline constexpr int kDesignWidth = 1180;
inline constexpr int kDesignHeight = 760;

struct WindowRect {
    int width;
    int height;
    int x;
    int y;
};

// The window size and position on a monitor narrower than 1220 or lower than
// 840; nothing when the monitor is large enough or reports no size.
std::optional<WindowRect> fitToMonitor(int monitor_width, int monitor_height);

// Per-frame interface scale: shrinks the layout on small windows, never enlarges it.
float interfaceScale(int screen_width, int screen_height);

struct Size {
    int width;
    int height;
};

// LAUNCHER_SIZE: "<width>x<height>", both at least 1; anything else gives nothing.
std::optional<Size> parseWindowSize(const char* text);

// Of files dropped together (a cue sheet with its .bin, say), the one that
// names the disc: the first cue sheet, else the first file; empty for none.
std::string droppedImage(const std::vector<std::string>& paths);

// LAUNCHER_PAGE: atoi, then clamped to the six pages so no table is read out of range.
int initialPage(const char* text);

// The first existing file of the fixed font list, or nullptr.
using FileExists = bool (*)(const char* path);
const char* findFontFile(FileExists exists);

// When the fixed list finds nothing: the first of the usual Windows interface
// fonts in the system's font folder (Windows installed on another drive, or
// Wine, which ships Tahoma), or empty.
std::string findFontInFolder(const std::string& folder, FileExists exists);

// A font merged under the main one for the symbols it lacks (Noto Sans has no
// arrows), or nullptr when none exists or it is the main font itself.
const char* findSymbolFontFile(FileExists exists, const char* main_font);

// The folder of the launcher's own images: `assets` beside the executable (a
// bundle, an installed copy, the build folder), else the project's
// `launcher/assets` (an executable copied out on its own).
std::string assetsFolder(const std::string& executable_dir, const std::string& project_root, FileExists exists);

// The first of screenshot000.png, screenshot001.png… that does not exist,
// the names the window library gives its F12 screenshots.
std::string freeScreenshotName(FileExists exists);

// The application icon, under the assets folder.
inline constexpr const char* kAppIconFile = "icons/velmora-launcher.png";
// The window's class (X11 WM_CLASS, both its parts): the desktop entry's
// StartupWMClass, so docks group and pin the window with the entry.
inline constexpr const char* kWindowClass = "velmora-launcher";

}  // namespace shell
