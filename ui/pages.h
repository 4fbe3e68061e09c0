// Page bodies, drawn by the frame inside its content column.
#pragma once

#include <cstddef>
#include <string>

namespace launcher {
class App;
class DiscWatch;
struct Settings;
}

namespace ui {

struct State;

void pagePlay(launcher::App& app, State& state);
// The image the player dropped or picked becomes the chosen one (App::chooseImage)
// and the Play page, with its path in the field, is shown.
void chooseDiscImage(launcher::App& app, State& state, const std::string& path);
// The chosen image's check and the tree's readiness as far as the watch's
// worker has them; read again only when the path or the files change
// (launcher::DiscWatch), and never by the frame itself.
const launcher::DiscWatch& discStatus(const launcher::App& app, State& state);
// The disc card's line: what the extracted tree is now, for the chosen image.
struct DiscLineFacts {
    bool ready = false;
    bool damaged = false;
    bool waits_for_game = false;  // a valid image not yet extracted while the game reads the tree
    std::string image;            // the chosen image's path
    std::string error;            // the last extraction's error
};
std::string discLine(const DiscLineFacts& facts);
// The log as the Play page shows it: whole up to 12,000 bytes, else "…" and its last 12,000 bytes.
std::string logTail(const std::string& path);
void pageVideo(launcher::App& app);
void pageControls(launcher::App& app, State& state);
// True when another binding (a hidden camera action's included) uses the same non-zero key.
bool keyInConflict(const launcher::Settings& settings, size_t action, int slot);
// A key group's card title: ASCII capitals, then the accented letters the groups use.
std::string groupTitle(const std::string& group);
void pageMods(launcher::App& app);
void pageAdvanced(launcher::App& app, State& state);
// Writes the support report and keeps what to tell the player in state.
void saveSupportReport(launcher::App& app, State& state);
void pageAbout();

}  // namespace ui
