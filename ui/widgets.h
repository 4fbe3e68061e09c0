// The interface's own controls and shared drawing helpers (module-internal).
#pragma once

#include "imgui.h"

namespace ui {

ImFont* fontMedium();
ImFont* fontLarge();

// Eases the value stored under id towards target with the frame time; the
// first call for an id returns target at once.
float anim(ImGuiID id, float target, float rate);

// Opens a card; the caller draws its content and closes it with ImGui::EndChild().
void beginCard(const char* id, const char* title);

// A row of count equal segments with a sliding highlight; true on any click.
bool segmented(const char* id, const char* const* labels, int count, int* current, float width);

// A 46 x 24 on/off switch with the fixed id "t"; true when clicked (value already flipped).
bool toggle(const char* label, bool* value);

// Text whose right edge ends at the content region's right edge, on the current line.
void rightAligned(const char* text);

// Width of the switch, for placing it at the end of a row.
inline constexpr float kToggleWidth = 46.0f;

}  // namespace ui
