// The launcher's interface, drawn with Dear ImGui in logical units of the
// 1180 x 760 design size.
#pragma once

#include "launcher/disc/disc.h"
#include "launcher/image_browser.h"

#include <string>

struct ImFont;

namespace launcher {
class App;
}

namespace ui {

// Interface state for one run of the launcher; never persisted.
struct State {
    int page = 0;  // 0 Play, 1 Video, 2 Controls, 3 Mods, 4 Advanced, 5 About
    float fade = 1.0f;
    int capture_action = -1;
    int capture_slot = 0;
    char iso_buf[1024] = {};
    bool iso_loaded = false;
    bool log_loaded = false;
    std::string log_text;
    launcher::DiscWatch disc;  // the chosen image's check and the tree's readiness, as last read
    // Where the last support report went, or why it could not be written.
    std::string report_message;
    bool report_saved = false;
    // The image browser that "Procurar…" opens (ui/image_browser.cpp).
    bool browsing = false;
    launcher::ImageBrowser browser;
    std::string browser_shown;     // the folder the list shows, to notice when another one comes
    std::string browser_selected;  // name of the selected entry
    std::string browser_left;      // the folder just left upwards, selected again in its parent
    char browser_path[1024] = {};  // the path bar
    bool browser_typing = false;   // the path bar had the keyboard in the last frame
    int focus_browse_button = 0;   // frames left to give "Procurar…" the focus, after the browser closed by keys or pad
};

inline constexpr int kPageCount = 6;

void applyTheme(ImFont* body, ImFont* medium, ImFont* large);
float fitSize(ImFont* font, float size, const char* text, float max_width);

// Loads the action icons from <icons_folder>/<action id>.png.
void loadIcons(const std::string& icons_folder);

// Draws the whole window for this frame; width and height are logical units.
// True while something on it is still on its way to rest (a page fading in,
// an eased highlight or pill), so the next frames are needed to show it move.
bool draw(launcher::App& app, State& state, float width, float height);

// A file dropped on the window becomes the chosen disc image.
void onFileDropped(launcher::App& app, State& state, const std::string& path);

}  // namespace ui
