// What the interface needs from the window library and the desktop, behind
// plain functions so that headless tests can stand in for them.
#pragma once

#include <optional>
#include <string>

namespace ui {

// Seconds of the window library's clock.
double platformTime();

// Whether the launcher's window has the keyboard focus.
bool windowFocused();

#if defined(__APPLE__)
// Runs the system's file chooser and returns what it printed: an absolute path
// and a line end, or nothing when the player cancelled. No value at all when
// the chooser could not be run. Elsewhere the window's own browser is used.
std::optional<std::string> runFileChooser();
#endif

// Where the action icons are: <icons_folder>/<action id>.png. Nothing is read
// yet: the first frame does without them unless it draws one.
void setIconFolder(const std::string& icons_folder);

// Loads one more action icon, once the window is open; false when all are in.
// The frames after the first take them one at a time; drawing an icon loads
// the rest at once, so a page never shows only some of them.
bool loadNextIcon();

// Gives the window the application icon of this PNG file, when it can be read.
void setWindowIcon(const std::string& png_file);

// Draws the action's icon at size x size at the cursor; false when it has none.
bool drawActionIcon(const std::string& action_id, float size);

// The key pressed in this frame as the GUI took it, as a window library key
// code, 0 when none: in the order of the window's other input, so a key typed
// right after a click comes after that click.
int nextKeyPressed();

// Name of the first gamepad, or empty when none is connected.
std::string gamepadName();

// The graphics driver's renderer and version strings, for the support report.
std::string graphicsRenderer();
std::string graphicsVersion();

}  // namespace ui
