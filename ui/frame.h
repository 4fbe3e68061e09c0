// The window frame's computed pieces, kept apart from drawing so they can be tested.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace launcher {
class App;
}

namespace ui {

// Top of navigation item i (0..5); the last two sit 14 units lower.
float navItemTop(int i);

// Top of the configuration panel, shown only on windows taller than 754 units.
std::optional<float> configurationPanelTop(float height);

// A row of the configuration panel: window, frames, graphics, aspect, mods.
struct ConfigurationRow {
    std::string value;      // "0 ativos"
    std::string note;       // "(sem mods nesta partida)": said under the rows, where there is room
    bool next_run = false;  // changed while the game runs: valid from its next run
    std::string text() const { return note.empty() ? value : value + " " + note; }
};
std::array<ConfigurationRow, 5> configurationRows(const launcher::App& app);

// The play button's label.
std::string playLabel(bool extracting, double progress, bool running, bool stopping);

// What JOGAR acts on now, as the line beside it says it.
struct PlayFacts {
    bool running = false;
    bool stopping = false;
    bool extracting = false;
    double progress = 0.0;
    bool verifying = false;
    bool built = false;  // the runner is there
    bool runner_problem = false;  // ... but cannot be started (no permission, not a program)
    bool ready = false;  // the tree is extracted for the chosen image
    bool damaged = false;  // the last verification of this tree found damage
    bool extraction_failed = false;  // the last extraction of the chosen image failed
    bool image_valid = false;
};
enum class PlayTone { running, calm, problem };
struct PlayStateLine {
    std::string text;
    PlayTone tone = PlayTone::calm;
};
PlayStateLine playStateLine(const PlayFacts& facts);

// Forgets what the frame carries between frames (the play button's hover), as at start.
void resetFrameState();

}  // namespace ui
