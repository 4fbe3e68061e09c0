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

// Values of the panel's rows: window, frames, graphics, aspect, mods.
std::array<std::string, 5> configurationValues(const launcher::App& app);

// The play button's label.
std::string playLabel(bool extracting, double progress, bool running, bool stopping);

// Forgets what the frame carries between frames (the play button's hover), as at start.
void resetFrameState();

}  // namespace ui
