// The launcher's interface, drawn with Dear ImGui in logical units of the
// 1180 x 760 design size.
#pragma once

#include "launcher/disc/watch.h"
#include "launcher/image_browser.h"

#include <string>

struct ImFont;

namespace launcher {
class App;
}

namespace ui {

// The sidebar's pages in its order; the number is the one LAUNCHER_PAGE takes.
enum Page : int { kPlayPage, kVideoPage, kControlsPage, kModsPage, kAdvancedPage, kAboutPage, kPageCount };

// Interface state for one run of the launcher; never persisted.
struct State {
    int page = kPlayPage;  // a Page
    float fade = 1.0f;
    int capture_action = -1;
    int capture_slot = 0;
    char iso_buf[1024] = {};
    bool iso_loaded = false;
    // The log card: read when the game starts and ends, and while it runs about
    // once a second when the card is on screen and the file has changed.
    bool log_loaded = false;
    std::string log_text;
    launcher::FileStamp log_stamp;  // the log file as last read
    double log_checked_at = 0.0;    // platform clock of the last look at the file
    std::string log_read_at;        // "lido às 14:32:05"
    bool log_game_running = false;  // whether the game ran at that look
    int log_drawn_frame = -1;       // the GUI frame that last drew the card: a gap is a new visit
    bool log_follow = true;         // the box shows the end and keeps to it as the log grows
    bool log_to_end = true;         // scroll the box to its end in this frame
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
    std::string browser_message;   // why the image picked last was not taken
    char browser_path[1024] = {};  // the path bar
    bool browser_typing = false;   // the path bar had the keyboard in the last frame
    bool browser_row_focused = false;  // a row of the list had the keyboard and pad focus in the last frame
    int focus_browse_button = 0;   // frames left to give "Procurar…" the focus, after the browser closed by keys or pad
};

void applyTheme(ImFont* body, ImFont* medium, ImFont* large);
// The medium and large fonts applyTheme was given.
ImFont* fontMedium();
ImFont* fontLarge();
float fitSize(ImFont* font, float size, const char* text, float max_width);

// Draws the whole window for this frame; width and height are logical units.
// True while something on it is still on its way to rest (a page fading in,
// an eased highlight or pill), so the next frames are needed to show it move.
bool draw(launcher::App& app, State& state, float width, float height);

// A file dropped on the window, routed by its kind: a disc image becomes the chosen one.
void onFileDropped(launcher::App& app, State& state, const std::string& path);

}  // namespace ui
